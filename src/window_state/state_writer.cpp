/*
 * Passes contents from callers to one background thread through a single slot, queued_.
 * queue_lock_ guards the slot and flags and is released during a write, so submit() needn't wait
 * for the disk; write_lock_ serialises the writes themselves, including those made by write_now()
 * on the caller's thread.
 */
#include "window_state/state_writer.h"

namespace window_state {

StateWriter::~StateWriter() {
    {
        std::lock_guard lock(queue_lock_);
        stopping_ = true;
    }
    queue_changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void StateWriter::set_on_disk(std::optional<std::string> contents) {
    std::lock_guard lock(write_lock_);
    on_disk_ = std::move(contents);
}

void StateWriter::submit(std::string contents) {
    {
        std::lock_guard lock(queue_lock_);
        queued_ = std::move(contents);
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    queue_changed_.notify_all();
}

void StateWriter::drain() {
    std::unique_lock lock(queue_lock_);
    // busy_ is needed as well: run() empties the slot before writing, so an empty slot alone
    // doesn't mean the write is over.
    queue_changed_.wait(lock, [this] { return !queued_ && !busy_; });
}

util::Result<void> StateWriter::write_now(const std::string& contents) {
    drain();
    return write_if_new(contents);
}

util::Result<void> StateWriter::write_if_new(const std::string& contents) {
    std::lock_guard lock(write_lock_);
    // An empty on_disk_ equals no contents, so the write goes ahead.
    if (on_disk_ == contents) return util::success();
    auto written = write_(contents);
    // After a failure the next write goes ahead, whatever it holds.
    on_disk_ = written ? std::optional<std::string>(contents) : std::nullopt;
    return written;
}

void StateWriter::run() {
    std::unique_lock lock(queue_lock_);
    while (true) {
        queue_changed_.wait(lock, [this] { return queued_ || stopping_; });
        if (!queued_) return;  // stopping, and nothing left to write
        std::string contents = std::move(*queued_);
        queued_.reset();
        busy_ = true;
        lock.unlock();
        (void)write_if_new(contents);  // silent: the next save tries again
        lock.lock();
        busy_ = false;
        queue_changed_.notify_all();
    }
}

}  // namespace window_state
