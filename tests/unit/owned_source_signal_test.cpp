#include "util/owned_source.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

#include "main_loop_fixture.h"

namespace {

// A second watch stays on the signal throughout, so that GLib keeps its own
// handler installed and the signal never takes its default action here.
TEST(OwnedSourceSignal, RunsOnEachSignalAndNeverOnceItsHolderIsGone) {
    testing_support::MainLoop loop;
    int kept_runs = 0, gone_runs = 0, moved_runs = 0;
    {
        auto kept = util::OwnedSource::unix_signal(SIGUSR1, [&] { ++kept_runs; });
        std::optional<util::OwnedSource> gone(util::OwnedSource::unix_signal(SIGUSR1, [&] { ++gone_runs; }));
        auto moved_from = util::OwnedSource::unix_signal(SIGUSR1, [&] { ++moved_runs; });
        util::OwnedSource moved_to = std::move(moved_from);

        raise(SIGUSR1);
        ASSERT_TRUE(loop.run_until([&] { return kept_runs == 1 && gone_runs == 1 && moved_runs == 1; }));

        gone.reset();
        raise(SIGUSR1);
        // The watch went with its new holder, not with the one it was moved from.
        ASSERT_TRUE(loop.run_until([&] { return kept_runs == 2 && moved_runs == 2; }));
        loop.run_ready();
        EXPECT_EQ(gone_runs, 1);
    }
}

}  // namespace
