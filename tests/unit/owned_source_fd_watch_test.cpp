/*
 * Checks when a descriptor watch calls back and what ends it: a false return, the loss of its
 * holder, or an exception. The watch sits on one end of a socket pair, and the other end is
 * written to or closed to make it ready. Readiness has to be set up before drain(), which
 * dispatches without waiting.
 */
#include "util/owned_source.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "main_loop_fixture.h"

namespace {

// Each test runs on a context of its own, with a connected pair of sockets.
class OwnedSourceFdWatch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends_), 0);
    }
    void TearDown() override {
        // -1 marks an end that was never opened or that the test has already closed.
        if (ends_[0] >= 0) close(ends_[0]);
        if (ends_[1] >= 0) close(ends_[1]);
    }
    void drain() { loop_.run_ready(); }
    void send_byte() { ASSERT_EQ(write(ends_[1], "x", 1), 1); }

    testing_support::MainLoop loop_;
    int ends_[2] = {-1, -1};
};

TEST_F(OwnedSourceFdWatch, RunsWhileTheDescriptorIsReadyUntilToldToStop) {
    int calls = 0;
    auto watch = util::OwnedSource::fd_watch(ends_[0], G_IO_IN, [&](GIOCondition condition) {
        EXPECT_TRUE(condition & G_IO_IN);
        return ++calls < 3;  // the byte is never read: ready on every turn
    });
    drain();
    EXPECT_EQ(calls, 0);  // nothing to read yet
    EXPECT_TRUE(watch.pending());
    send_byte();
    drain();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(watch.pending());
}

TEST_F(OwnedSourceFdWatch, NeverRunsOnceItsHolderHasGoneAndReportsAHangUp) {
    int calls = 0;
    auto gone = util::OwnedSource::fd_watch(ends_[0], G_IO_IN, [&](GIOCondition) { return ++calls, true; });
    gone.reset();
    send_byte();
    drain();
    EXPECT_EQ(calls, 0);

    GIOCondition seen{};
    // G_IO_IN is left out, so the byte still unread from above does not wake this watch.
    auto hang_up = util::OwnedSource::fd_watch(ends_[0], GIOCondition(G_IO_HUP | G_IO_ERR),
                                        [&](GIOCondition condition) {
                                            seen = condition;
                                            return false;
                                        });
    drain();
    EXPECT_EQ(seen, GIOCondition{});  // readable is not a hang-up
    close(std::exchange(ends_[1], -1));
    drain();
    EXPECT_TRUE(seen & G_IO_HUP);
}

TEST_F(OwnedSourceFdWatch, ACallbackThatThrowsEndsItsWatchAndFreesItsCallable) {
    auto alive = std::make_shared<int>(0);
    // The callable takes over the only strong reference, so `kept` expires only when the callable
    // is destroyed. `watch` is still in scope at that check, so the throw itself has to free it.
    std::weak_ptr<int> kept = alive;
    auto watch = util::OwnedSource::fd_watch(ends_[0], G_IO_IN,
                                      [held = std::move(alive)](GIOCondition) -> bool {
                                          throw std::runtime_error("test");
                                      });
    send_byte();
    drain();
    EXPECT_FALSE(watch.pending());
    EXPECT_TRUE(kept.expired());
}

}  // namespace
