#include "util/owned_source.h"

#include "util/boxed_callback.h"
#include "util/guarded.h"

namespace util {

OwnedSource OwnedSource::attach(GSource* created, Tick tick, int priority) {
    g_source_set_priority(created, priority);
    Boxed<Tick> boxed(std::move(tick));
    g_source_set_callback(
        created,
        [](gpointer data) -> gboolean {
            bool again = false;
            run_guarded("a main-loop source", [&] { again = Boxed<Tick>::from(data)(); });
            return again ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        boxed.hand_over(), Boxed<Tick>::destroy);
    g_source_attach(created, g_main_context_get_thread_default());
    return OwnedSource(created);
}

OwnedSource OwnedSource::idle(Tick tick, int priority) {
    return attach(g_idle_source_new(), std::move(tick), priority);
}

OwnedSource OwnedSource::timeout(std::chrono::milliseconds interval, Tick tick, int priority) {
    const auto ms = interval.count() < 0 ? 0 : interval.count();
    return attach(g_timeout_source_new(static_cast<guint>(ms)), std::move(tick), priority);
}

OwnedSource OwnedSource::timeout_seconds(unsigned seconds, Tick tick, int priority) {
    return attach(g_timeout_source_new_seconds(seconds), std::move(tick), priority);
}

OwnedSource::~OwnedSource() {
    if (!source_) return;
    g_source_destroy(source_);
    g_source_unref(source_);
}

}  // namespace util
