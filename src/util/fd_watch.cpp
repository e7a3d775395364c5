/*
 * Runs a C++ callable from a GLib main context when a descriptor is ready. The source owns the
 * boxed callable, dispatch turns its answer into keep or remove, and the returned holder ends the
 * source.
 */
#include "util/fd_watch.h"

#include <glib-unix.h>

#include "util/boxed_callback.h"
#include "util/guarded.h"

namespace util {

namespace detail {
void destroy_source(GSource* source) {
    // Detaches the source from its context first; dropping our reference alone would leave it
    // running there.
    g_source_destroy(source);
    g_source_unref(source);
}
}  // namespace detail

namespace {
gboolean dispatch(int, GIOCondition condition, gpointer data) {
    // Stays false when the callable throws, so the source is removed.
    bool again = false;
    run_guarded("a descriptor watch", [&] { again = Boxed<FdWatch::Ready>::from(data)(condition); });
    return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}
}  // namespace

FdWatch FdWatch::watch(int fd, GIOCondition conditions, Ready ready, int priority) {
    GSource* source = g_unix_fd_source_new(fd, conditions);
    g_source_set_priority(source, priority);
    Boxed<Ready> boxed(std::move(ready));
    // A unix-fd source calls a GUnixFDSourceFunc through the GSourceFunc slot.
    g_source_set_callback(source, G_SOURCE_FUNC(dispatch), boxed.hand_over(),
                          Boxed<Ready>::destroy);
    g_source_attach(source, g_main_context_get_thread_default());
    FdWatch watch;
    watch.source_ = UniqueHandle<GSource*, detail::destroy_source>(source);
    return watch;
}

}  // namespace util
