#pragma once
// The worker threads that run page commands. Commands may block waiting for
// the main thread, which never waits for them while the loop runs, so a
// small pool cannot deadlock. At the end the main thread shuts the pool down
// before anything a command uses is destroyed.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "util/non_copyable.h"

namespace shell {

class WorkerPool : util::NonCopyable {
public:
    explicit WorkerPool(size_t threads) : size_(threads) {}
    ~WorkerPool() { shutdown(); }

    // Queues a job; threads start as jobs arrive. Returns false once the pool
    // has been shut down: the job is then destroyed on the calling thread.
    bool submit(std::function<void()> job);

    // Takes no more jobs, destroys the queued ones on the calling thread
    // without running them (a command's responder then answers the runtime
    // error), and waits for the running ones to end.
    void shutdown();

private:
    void work();

    const size_t size_;
    std::mutex mutex_;  // guards everything below
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    size_t idle_ = 0;
    bool closed_ = false;
};

// Runs a blocking job off the main thread (on the worker pool in the program).
using TaskRunner = std::function<void(std::function<void()>)>;
// The program's one pool, and a runner that submits to it.
WorkerPool& workers();
TaskRunner worker_runner();

}  // namespace shell
