/*
 * Checks the test loop and the log writer that is linked in with it. A failure the fixture should
 * raise is caught by the gtest-spi macros, which fail the test if it is missing. Sources attach to
 * the thread-default context, so a private MainLoop has to exist before the sources it runs.
 */
#include "main_loop_fixture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "util/owned_source.h"

namespace {

using namespace std::chrono_literals;
using testing_support::MainLoop;

TEST(MainLoopFixture, AWarningOrACriticalFailsTheTestUnlessAllowed) {
    EXPECT_NONFATAL_FAILURE(g_log("Dorrant", G_LOG_LEVEL_WARNING, "a warning"),
                            "warning from Dorrant: a warning");
    EXPECT_NONFATAL_FAILURE(g_log(nullptr, G_LOG_LEVEL_CRITICAL, "a critical"),
                            "critical from (no domain): a critical");
    // From another thread too, where a worker or the engine logs.
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        std::thread([] { g_log("Dorrant", G_LOG_LEVEL_WARNING, "on a worker"); }).join(), "on a worker");
    // Lesser levels, and an allow-listed warning, pass.
    g_log("Dorrant", G_LOG_LEVEL_MESSAGE, "a message");
    g_log("Dorrant", G_LOG_LEVEL_DEBUG, "a debug line");
    g_log("GLib", G_LOG_LEVEL_WARNING, "g_set_application_name() called multiple times");
    // The allow-list matches on the domain as well as the text.
    EXPECT_NONFATAL_FAILURE(
        g_log("Dorrant", G_LOG_LEVEL_WARNING, "g_set_application_name() called multiple times"),
        "warning from Dorrant");
}

TEST(MainLoopFixture, RunUntilWaitsForTheConditionOrItsTimeout) {
    MainLoop loop;
    bool ran = false;
    // The comma expression sets the flag and yields false, which ends the timeout after one call.
    auto later = util::OwnedSource::timeout(30ms, [&] { return ran = true, false; });
    EXPECT_TRUE(loop.run_until([&] { return ran; }, 10s));
    // A condition that never holds ends at its deadline, not before.
    const auto start = std::chrono::steady_clock::now();
    // The 5 ms timer inside run_until() keeps waking the loop, so the deadline is looked at even
    // with no other source left.
    EXPECT_FALSE(loop.run_until([] { return false; }, 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // A condition that another thread makes true, without waking the loop.
    std::atomic<bool> set{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        set = true;
    });
    EXPECT_TRUE(loop.run_until([&] { return set.load(); }, 10s));
    setter.join();
}

TEST(MainLoopFixture, APrivateLoopsSourcesStayOnItsContext) {
    int ticks = 0;
    {
        MainLoop loop;
        EXPECT_EQ(g_main_context_get_thread_default(), loop.context());
        EXPECT_NE(loop.context(), g_main_context_default());
        // Returns true at 1 and 2 and false at 3, so one run_ready() dispatches it three times and
        // then finds the loop idle.
        auto idle = util::OwnedSource::idle([&] { return ++ticks < 3; });
        EXPECT_EQ(ticks, 0);
        EXPECT_TRUE(loop.wait_until_pending(1s));
        loop.run_ready();
        EXPECT_EQ(ticks, 3);
    }
    EXPECT_EQ(g_main_context_get_thread_default(), nullptr);
    MainLoop global(MainLoop::Context::Global);
    EXPECT_EQ(global.context(), g_main_context_default());
    EXPECT_FALSE(global.wait_until_pending(10ms));
}

TEST(MainLoopFixture, ALoopThatNeverGoesIdleFailsInsteadOfHanging) {
    MainLoop loop;
    // Ready on every turn, so run_ready() gives up when its turn counter reaches 100000. Declared
    // after the loop, it is destroyed first; otherwise the loop's destructor would run it again
    // and add an uncaught failure.
    auto busy = util::OwnedSource::idle([] { return true; });
    EXPECT_NONFATAL_FAILURE(loop.run_ready(), "the main loop never went idle");
}

}  // namespace
