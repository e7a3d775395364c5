/*
 * Checks that GLib work ends with the C++ object that holds it. Idle and timeout callbacks run on
 * a main loop that each test turns itself, so nothing ticks in between. A tick's return value, an
 * exception, a reset or a move decides whether a source is still pending, and a cancellable is
 * cancelled when its owner goes.
 */
#include "util/owned_cancellable.h"
#include "util/owned_source.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "main_loop_fixture.h"

namespace {

using namespace std::chrono_literals;

// Each test runs on a context of its own, so that no source leaks to another.
class OwnedSourceTest : public ::testing::Test {
protected:
    void drain() { loop_.run_ready(); }
    testing_support::MainLoop loop_;
};

TEST_F(OwnedSourceTest, RunsUntilTheTickSaysStopAndNeverAfterItsHolderGoes) {
    int ticks = 0;
    // The tick's return value decides whether it runs again: the third one returns 3 < 3, false,
    // which ends the source.
    auto source = util::OwnedSource::idle([&] { return ++ticks < 3; });
    drain();
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(source.pending());
    source.reset();  // destroying an ended source is harmless

    auto waiting = util::OwnedSource::idle([&] { return ++ticks, true; });
    waiting.reset();
    drain();
    EXPECT_EQ(ticks, 3);

    // A holder moved from gives up the source; the one moved to keeps it.
    auto first = util::OwnedSource::idle([&] { return ++ticks, false; });
    util::OwnedSource second = std::move(first);
    EXPECT_FALSE(first.pending());
    EXPECT_TRUE(second.pending());
    drain();
    EXPECT_EQ(ticks, 4);
}

TEST_F(OwnedSourceTest, ATickThatThrowsEndsItsSourceAndFreesItsCallable) {
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    // The callable takes over the last strong reference, so watch expires only when the callable
    // itself is destroyed.
    auto source = util::OwnedSource::idle([kept = std::move(alive)]() -> bool {
        throw std::runtime_error("test");
    });
    drain();
    EXPECT_FALSE(source.pending());
    EXPECT_TRUE(watch.expired());
}

TEST_F(OwnedSourceTest, ATimeoutWaitsItsTime) {
    bool ran = false;
    auto source = util::OwnedSource::timeout(20ms, [&] { return ran = true, false; });
    const gint64 start = g_get_monotonic_time();
    ASSERT_TRUE(loop_.run_until([&] { return ran; }));
    // In microseconds. The clock is read after the source was made, so the measured wait may come
    // out slightly under 20,000.
    EXPECT_GE(g_get_monotonic_time() - start, 19'000);
}

TEST(OwnedCancellable, TheOwnersEndCancelsWhatItStarted) {
    util::GObjectPtr<GCancellable> seen;
    {
        util::OwnedCancellable owned;
        // A reference of its own keeps the cancellable readable once owned is gone.
        seen = util::GObjectPtr<GCancellable>::ref(owned.get());
        EXPECT_FALSE(g_cancellable_is_cancelled(seen.get()));
    }
    EXPECT_TRUE(g_cancellable_is_cancelled(seen.get()));
}

}  // namespace
