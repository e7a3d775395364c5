#pragma once
// Writes the window-state file on a thread of its own, so that a slow or
// network home directory never holds up the main loop. Contents are handed
// over as copies; the newest queued contents replace older ones that have not
// been started, and contents equal to what is already on disk are not
// written again. One write at a time, in the order handed over.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "util/result.h"
#include "util/non_copyable.h"

namespace window_state {

class StateWriter : util::NonCopyable {
public:
    using Write = std::function<util::Result<void>(const std::string&)>;

    explicit StateWriter(Write write) : write_(std::move(write)) {}
    // Writes what is still queued, then ends the thread.
    ~StateWriter();

    // What the file is known to hold (as read at start), so that it is not
    // written again unchanged.
    void set_on_disk(std::optional<std::string> contents);

    // Any thread: queues the contents and returns at once. A failed write
    // is silent; the next contents handed over are tried again.
    void submit(std::string contents);
    // Any thread: waits until everything queued has been written or has failed.
    void drain();
    // Any thread: writes after everything queued, and returns the result.
    util::Result<void> write_now(const std::string& contents);

private:
    void run();
    util::Result<void> write_if_new(const std::string& contents);

    Write write_;
    std::mutex queue_lock_;
    std::condition_variable queue_changed_;
    std::optional<std::string> queued_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;  // started by the first submit()

    std::mutex write_lock_;                // one write at a time; guards on_disk_
    std::optional<std::string> on_disk_;
};

}  // namespace window_state
