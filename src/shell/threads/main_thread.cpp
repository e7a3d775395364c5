#include "shell/threads/main_thread.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "util/guarded.h"

namespace shell::main_thread {
namespace {

struct Dispatcher {
    std::mutex mutex;  // guards queue, refused and drain_scheduled
    std::deque<std::function<void()>> queue;
    std::vector<std::function<void()>> refused;  // kept for the main thread to destroy
    bool drain_scheduled = false;
    // Read without the lock on every answer; written only by start() and stop().
    std::atomic<bool> accepting{false};
    std::atomic<std::thread::id> main_id{};
};

Dispatcher& dispatcher() {
    static Dispatcher instance;
    return instance;
}

gboolean drain(gpointer) {
    Dispatcher& d = dispatcher();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(d.mutex);
        batch.swap(d.queue);
        d.drain_scheduled = false;
    }
    // Tasks run without the lock so that they may post further work.
    for (auto& task : batch) util::run_guarded("a task on the main loop", task);
    return G_SOURCE_REMOVE;
}

}  // namespace

void start() {
    Dispatcher& d = dispatcher();
    std::lock_guard lock(d.mutex);
    d.main_id.store(std::this_thread::get_id());
    d.accepting.store(true);
}

void stop() {
    Dispatcher& d = dispatcher();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(d.mutex);
        d.accepting = false;
        dropped.swap(d.queue);
    }
    // Destroying the tasks breaks their replies, waking any waiting thread.
    dropped.clear();
}

void discard_refused() {
    Dispatcher& d = dispatcher();
    std::vector<std::function<void()>> refused;
    {
        std::lock_guard lock(d.mutex);
        refused.swap(d.refused);
    }
    refused.clear();
}

bool is_main_thread() { return dispatcher().main_id.load() == std::this_thread::get_id(); }

bool accepting() { return dispatcher().accepting.load(); }

util::Result<void> post(std::function<void()> task) {
    Dispatcher& d = dispatcher();
    bool schedule = false;
    {
        std::lock_guard lock(d.mutex);
        if (!d.accepting) {
            if (!is_main_thread()) d.refused.push_back(std::move(task));
            return util::Error{kSendFailed};
        }
        d.queue.push_back(std::move(task));
        schedule = !d.drain_scheduled;
        d.drain_scheduled = true;
    }
    if (schedule) g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
    return util::success();
}

util::Result<void> run_or_post(std::function<void()> task) {
    if (is_main_thread()) {
        if (!accepting()) return util::Error{kSendFailed};
        task();
        return util::success();
    }
    return post(std::move(task));
}

}  // namespace shell::main_thread
