#pragma once
// A Unix signal watched on the thread-default main loop for as long as its
// holder lives: the callback runs on that loop each time the signal comes,
// and never once the holder is gone. Like util::OwnedSource, the holder keeps
// the GSource itself, never its id.

#include <glib.h>

#include <functional>
#include <utility>

namespace util {

class UnixSignalWatch {
public:
    // `on_signal` runs guarded: an exception is logged and the watch goes on.
    UnixSignalWatch(int signal_number, std::function<void()> on_signal);
    UnixSignalWatch(UnixSignalWatch&& other) noexcept
        : source_(std::exchange(other.source_, nullptr)) {}
    UnixSignalWatch& operator=(UnixSignalWatch&& other) noexcept {
        std::swap(source_, other.source_);
        return *this;
    }
    UnixSignalWatch(const UnixSignalWatch&) = delete;
    UnixSignalWatch& operator=(const UnixSignalWatch&) = delete;
    ~UnixSignalWatch();

private:
    GSource* source_ = nullptr;  // our reference; the context holds its own while attached
};

}  // namespace util
