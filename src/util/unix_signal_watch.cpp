/*
 * Attaches a Unix signal source to the creating thread's default context, with the boxed callback
 * as its data, and keeps it going even after an exception so that later signals still reach the
 * callback.
 */
#include "util/unix_signal_watch.h"

#include <glib-unix.h>

#include "util/boxed_callback.h"
#include "util/guarded.h"

namespace util {

UnixSignalWatch::UnixSignalWatch(int signal_number, std::function<void()> on_signal)
    : source_(g_unix_signal_source_new(signal_number)) {
    using Callback = std::function<void()>;
    Boxed<Callback> boxed(std::move(on_signal));
    g_source_set_callback(
        source_,
        [](gpointer data) -> gboolean {
            run_guarded("a signal watch", [&] { Boxed<Callback>::from(data)(); });
            return G_SOURCE_CONTINUE;
        },
        boxed.hand_over(), Boxed<Callback>::destroy);
    g_source_attach(source_, g_main_context_get_thread_default());
}

UnixSignalWatch::~UnixSignalWatch() {
    // Null once moved from: the new holder has the source.
    if (!source_) return;
    g_source_destroy(source_);
    g_source_unref(source_);
}

}  // namespace util
