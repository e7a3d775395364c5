#pragma once
// Posting work to the main loop from any thread, and waiting for a reply.
//
// GTK and WebKit may only be used on the main thread. Other threads hand
// closures to post(); queries wait on a one-shot reply. Once the event loop
// has ended, post() refuses new work and pending work is dropped, which
// breaks every waiting reply: callers then see the two errors below.
//
// A closure may own WebKit objects (a request's answer route), so it is
// destroyed on the main thread too: a refused one is kept until
// discard_refused().

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "util/result.h"

namespace shell {

inline constexpr const char* kSendFailed = "failed to send message to the webview";
inline constexpr const char* kReceiveFailed = "failed to receive message from webview";

namespace main_thread {

// Marks the calling thread as the main thread and starts accepting work.
void start();
// Main thread: stops accepting work and drops (without running) everything
// still queued.
void stop();
// Main thread, once no other thread posts any more: destroys the closures
// that were refused after stop().
void discard_refused();
bool is_main_thread();
bool accepting();

// Queues `task` for the main loop, in order, even when called on the main
// thread. Fails with kSendFailed once the loop has ended; `task` is then
// destroyed at once on the main thread, and by discard_refused() elsewhere.
util::Result<void> post(std::function<void()> task);

// Runs `task` at once on the main thread, otherwise queues it.
util::Result<void> run_or_post(std::function<void()> task);

}  // namespace main_thread

// A reply that one thread sends and another waits for. If the sending side is
// destroyed without sending (its task was dropped), the waiter wakes with
// kReceiveFailed.
template <typename T>
class OneShot {
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::optional<T> value;
        bool closed = false;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Sender(Sender&&) = default;
        Sender& operator=(Sender&&) = default;
        ~Sender() { close(); }
        void send(T value) {
            if (!state_) return;
            {
                std::lock_guard lock(state_->mutex);
                state_->value = std::move(value);
                state_->closed = true;
            }
            state_->ready.notify_all();
            state_.reset();
        }

    private:
        void close() {
            if (!state_) return;
            {
                std::lock_guard lock(state_->mutex);
                state_->closed = true;
            }
            state_->ready.notify_all();
        }
        std::shared_ptr<State> state_;
    };

    OneShot() : state_(std::make_shared<State>()) {}
    Sender sender() { return Sender(state_); }

    util::Result<T> wait() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return state_->closed; });
        if (!state_->value) return util::Error{kReceiveFailed};
        return std::move(*state_->value);
    }

private:
    std::shared_ptr<State> state_;
};

namespace main_thread {

// Runs `query` on the main thread and returns its value: directly when called
// there, otherwise by posting it and waiting for the reply. Never call this
// while holding a lock that the main thread may take.
template <typename T>
util::Result<T> query(std::function<util::Result<T>()> query) {
    if (is_main_thread()) {
        if (!accepting()) return util::Error{kSendFailed};
        return query();
    }
    OneShot<util::Result<T>> reply;
    auto sender = std::make_shared<typename OneShot<util::Result<T>>::Sender>(reply.sender());
    auto posted = post([sender, query = std::move(query)] { sender->send(query()); });
    if (!posted) return posted.error();
    sender.reset();  // the queued task now owns the only sender
    auto result = reply.wait();
    if (!result) return result.error();
    return std::move(result).value();
}

}  // namespace main_thread
}  // namespace shell
