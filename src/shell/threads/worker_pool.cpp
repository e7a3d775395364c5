#include "shell/threads/worker_pool.h"

#include "util/guarded.h"

namespace shell {
namespace {

// Enough to keep both cores busy; more threads only add switches.
constexpr int kWorkerThreads = 4;

}  // namespace

WorkerPool& workers() {
    // Never destroyed: App shuts it down at the end, and nothing may touch a
    // destroyed pool while the process exits.
    static WorkerPool* pool = new WorkerPool(kWorkerThreads);
    return *pool;
}

TaskRunner worker_runner() {
    return [](std::function<void()> job) { (void)workers().submit(std::move(job)); };
}

bool WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        jobs_.push_back(std::move(job));
        // A woken worker still counts as idle until it takes a job: start
        // another thread while more jobs wait than idle workers can take.
        if (jobs_.size() > idle_ && threads_.size() < size_) threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::shutdown() {
    std::deque<std::function<void()>> queued;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        queued.swap(jobs_);
        threads.swap(threads_);
    }
    wake_.notify_all();
    queued.clear();
    for (auto& thread : threads) thread.join();
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // shut down
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        util::run_guarded("a page command", job);
        job = nullptr;  // what the job owns goes before the next one starts
        lock.lock();
    }
}

}  // namespace shell
