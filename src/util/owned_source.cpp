/*
 * Builds GLib main-loop sources around C++ callables and ties each one to its holder. A factory
 * creates the source, boxes the callable as its data, then sets the priority and attaches it to
 * the calling thread's default context. When the loop dispatches, a static function unboxes the
 * callable, runs it guarded and tells GLib whether to keep the source.
 */
#include "util/owned_source.h"

#include <glib-unix.h>

#include "util/boxed_callback.h"
#include "util/guarded.h"

namespace util {

namespace {

gboolean run_tick(gpointer data) {
    // Stays false when the tick throws, so a failing tick is removed rather than repeated.
    bool again = false;
    run_guarded("a main-loop source", [&] { again = Boxed<OwnedSource::Tick>::from(data)(); });
    return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean run_ready(int, GIOCondition condition, gpointer data) {
    bool again = false;
    run_guarded("a descriptor watch",
                [&] { again = Boxed<OwnedSource::Ready>::from(data)(condition); });
    return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

gboolean run_on_signal(gpointer data) {
    // Logged and swallowed: the watch goes on.
    run_guarded("a signal watch", [&] { Boxed<std::function<void()>>::from(data)(); });
    return G_SOURCE_CONTINUE;
}

template <typename F>
void set_callback(GSource* source, GSourceFunc dispatch, F callable) {
    Boxed<F> boxed(std::move(callable));
    // The source takes over the box and frees it through the destroy notify once it drops the
    // callback.
    g_source_set_callback(source, dispatch, boxed.hand_over(), Boxed<F>::destroy);
}

}  // namespace

OwnedSource OwnedSource::attach(GSource* created, int priority) {
    g_source_set_priority(created, priority);
    g_source_attach(created, g_main_context_get_thread_default());
    return OwnedSource(created);
}

OwnedSource OwnedSource::idle(Tick tick, int priority) {
    GSource* source = g_idle_source_new();
    set_callback(source, run_tick, std::move(tick));
    return attach(source, priority);
}

OwnedSource OwnedSource::timeout(std::chrono::milliseconds interval, Tick tick, int priority) {
    // A negative interval, say -5 ms, becomes 0; cast straight to the unsigned guint it would be a
    // wait of some 49 days.
    const auto ms = interval.count() < 0 ? 0 : interval.count();
    GSource* source = g_timeout_source_new(static_cast<guint>(ms));
    set_callback(source, run_tick, std::move(tick));
    return attach(source, priority);
}

OwnedSource OwnedSource::timeout_seconds(unsigned seconds, Tick tick, int priority) {
    GSource* source = g_timeout_source_new_seconds(seconds);
    set_callback(source, run_tick, std::move(tick));
    return attach(source, priority);
}

OwnedSource OwnedSource::fd_watch(int fd, GIOCondition conditions, Ready ready, int priority) {
    GSource* source = g_unix_fd_source_new(fd, conditions);
    // A unix-fd source calls a GUnixFDSourceFunc through the GSourceFunc slot.
    set_callback(source, G_SOURCE_FUNC(run_ready), std::move(ready));
    return attach(source, priority);
}

OwnedSource OwnedSource::unix_signal(int signal_number, std::function<void()> on_signal) {
    GSource* source = g_unix_signal_source_new(signal_number);
    set_callback(source, run_on_signal, std::move(on_signal));
    return attach(source, G_PRIORITY_DEFAULT);
}

OwnedSource::~OwnedSource() {
    if (!source_) return;
    // Destroy comes first, while our reference still keeps the pointer valid: it detaches the
    // source from its context, and the unref then gives up our share.
    g_source_destroy(source_);
    g_source_unref(source_);
}

}  // namespace util
