#include "util/owned_source.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

namespace {

// Runs the thread-default context until `done` or a generous deadline.
template <typename Done>
bool iterate_until(GMainContext* context, Done done) {
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(context, FALSE);
    return done();
}

// A second watch stays on the signal throughout, so that GLib keeps its own
// handler installed and the signal never takes its default action here.
TEST(OwnedSourceSignal, RunsOnEachSignalAndNeverOnceItsHolderIsGone) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    int kept_runs = 0, gone_runs = 0, moved_runs = 0;
    {
        auto kept = util::OwnedSource::unix_signal(SIGUSR1, [&] { ++kept_runs; });
        std::optional<util::OwnedSource> gone(util::OwnedSource::unix_signal(SIGUSR1, [&] { ++gone_runs; }));
        auto moved_from = util::OwnedSource::unix_signal(SIGUSR1, [&] { ++moved_runs; });
        util::OwnedSource moved_to = std::move(moved_from);

        raise(SIGUSR1);
        ASSERT_TRUE(iterate_until(
            context, [&] { return kept_runs == 1 && gone_runs == 1 && moved_runs == 1; }));

        gone.reset();
        raise(SIGUSR1);
        // The watch went with its new holder, not with the one it was moved from.
        ASSERT_TRUE(iterate_until(context, [&] { return kept_runs == 2 && moved_runs == 2; }));
        while (g_main_context_iteration(context, FALSE)) {
        }
        EXPECT_EQ(gone_runs, 1);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}  // namespace
