#include <gtest/gtest.h>

#include "shell/load_failure.h"
#include "shell/retry_schedule.h"

namespace {

TEST(RetrySchedule, DoublesFromTwoSecondsUpToAMinuteAndStartsOverOnReset) {
    shell::RetrySchedule schedule;
    std::vector<long> delays;
    for (int i = 0; i < 40; ++i) delays.push_back(schedule.next_delay().count());
    const std::vector<long> start{2, 4, 8, 16, 32, 60, 60};
    EXPECT_EQ(std::vector<long>(delays.begin(), delays.begin() + 7), start);
    EXPECT_EQ(delays.back(), 60);  // no overflow however long it stays down
    schedule.reset();
    EXPECT_EQ(schedule.next_delay().count(), 2);
}

TEST(LoadFailure, OnlyFailuresThatLeaveNoPageAreShown) {
    using shell::PageFailure;
    const struct {
        const char* domain;
        int code;
        PageFailure expected;
    } cases[] = {
        {"WebKitNetworkError", 302, PageFailure::None},         // cancelled by another load
        {"g-io-error-quark", 19, PageFailure::None},            // cancelled
        {"WebKitPolicyError", 102, PageFailure::None},          // became a download
        {"WebKitPolicyError", 101, PageFailure::None},          // a scheme for another program
        {"WebKitPluginError", 204, PageFailure::None},
        {"WebKitNetworkError", 399, PageFailure::Unreachable},  // transport failed
        {"g-io-error-quark", 39, PageFailure::Unreachable},     // connection refused
        {"g-io-error-quark", 24, PageFailure::Unreachable},     // timed out
        {"g-resolver-error-quark", 0, PageFailure::Unreachable},
        {"soup-session-error-quark", 1, PageFailure::Unreachable},
        {"g-tls-error-quark", 3, PageFailure::NotSecure},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::classify_load_error(c.domain, c.code), c.expected) << c.domain << " " << c.code;
}

}  // namespace
