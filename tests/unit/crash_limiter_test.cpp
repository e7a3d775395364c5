/*
 * Feeds the crash limiter made-up time points, so the 30-second window passes without any waiting.
 */
#include <gtest/gtest.h>

#include "shell/recovery/crash_limiter.h"

namespace {

using namespace std::chrono_literals;

TEST(CrashLimiter, ReloadsUntilTooManyCrashesInTheWindow) {
    shell::CrashLimiter limiter(3, 30s);
    const auto t0 = shell::CrashLimiter::Clock::time_point{} + 1000s;
    EXPECT_TRUE(limiter.should_reload(t0));
    EXPECT_TRUE(limiter.should_reload(t0 + 5s));
    EXPECT_FALSE(limiter.should_reload(t0 + 10s));  // the third within 30 s
    // Without the reset, the crash at 11 s would be the fourth within the window and be refused.
    limiter.reset();
    EXPECT_TRUE(limiter.should_reload(t0 + 11s));
    // Crashes far apart never add up.
    shell::CrashLimiter spaced(3, 30s);
    // At steps of 31 s, the previous crash has already left the window when the next one comes.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(spaced.should_reload(t0 + i * 31s)) << i;
}

}  // namespace
