#pragma once
// A main-loop source that its owner holds: a timeout, an idle callback, a
// watch on a file descriptor or a Unix signal, gone when its holder is,
// whether it has run, is waiting or ended itself.
// The holder keeps a reference to the GSource rather than its id, because an
// id may be reused once the source has ended; destroying an ended source is
// harmless, removing a stale id is not.

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace util {

class OwnedSource {
public:
    // Runs `tick` on the thread-default main context until it returns false
    // or the holder goes. `tick` runs guarded: an exception ends the source.
    using Tick = std::function<bool()>;

    OwnedSource() = default;
    static OwnedSource idle(Tick tick, int priority = G_PRIORITY_DEFAULT_IDLE);
    static OwnedSource timeout(std::chrono::milliseconds interval, Tick tick,
                               int priority = G_PRIORITY_DEFAULT);
    // Whole seconds, which GLib may group with other wake-ups to save power.
    static OwnedSource timeout_seconds(unsigned seconds, Tick tick,
                                       int priority = G_PRIORITY_DEFAULT);
    // Runs `ready` while `fd` has one of `conditions`, until it returns false.
    using Ready = std::function<bool(GIOCondition)>;
    static OwnedSource fd_watch(int fd, GIOCondition conditions, Ready ready,
                                int priority = G_PRIORITY_DEFAULT);
    // Runs `on_signal` each time the signal comes, for as long as it is held.
    static OwnedSource unix_signal(int signal_number, std::function<void()> on_signal);

    OwnedSource(OwnedSource&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
    OwnedSource& operator=(OwnedSource&& other) noexcept {
        OwnedSource(std::move(other)).swap(*this);
        return *this;
    }
    OwnedSource(const OwnedSource&) = delete;
    OwnedSource& operator=(const OwnedSource&) = delete;
    ~OwnedSource();

    // Whether the source is still waiting to run again.
    bool pending() const { return source_ && !g_source_is_destroyed(source_); }
    explicit operator bool() const { return pending(); }
    void reset() { OwnedSource().swap(*this); }
    void swap(OwnedSource& other) noexcept { std::swap(source_, other.source_); }

private:
    static OwnedSource attach(GSource* created, int priority);
    explicit OwnedSource(GSource* source) : source_(source) {}
    GSource* source_ = nullptr;  // our reference; the context holds its own while attached
};

}  // namespace util
