#include <gtest/gtest.h>

#include "shell/downloads/download_admission.h"

namespace {

using shell::DownloadAdmission;
using Verdict = DownloadAdmission::Verdict;
using namespace std::chrono_literals;

TEST(DownloadAdmission, ThreeRunAtOnceAndTenStartAMinutePerSite) {
    DownloadAdmission admission;
    const auto t0 = DownloadAdmission::Clock::time_point{} + 1h;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(admission.admit("a.example", t0), Verdict::Admitted);
    EXPECT_EQ(admission.admit("a.example", t0), Verdict::TooManyRunning);
    // Another site has limits of its own.
    EXPECT_EQ(admission.admit("b.example", t0), Verdict::Admitted);
    // Ending one makes room; ending more than ran never goes below zero.
    admission.finished("a.example");
    EXPECT_EQ(admission.admit("a.example", t0 + 1s), Verdict::Admitted);
    for (int i = 0; i < 10; ++i) admission.finished("a.example");
    EXPECT_EQ(admission.running("a.example"), 0);

    // Four started so far; six more within the minute, then no more.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(admission.admit("a.example", t0 + 2s), Verdict::Admitted) << i;
        admission.finished("a.example");
    }
    EXPECT_EQ(admission.admit("a.example", t0 + 59s), Verdict::TooManyStarts);
    // A minute after the first starts, they no longer count.
    EXPECT_EQ(admission.admit("a.example", t0 + 60s), Verdict::Admitted);
    EXPECT_EQ(admission.admit("a.example", t0 + 61s), Verdict::Admitted);
    EXPECT_EQ(admission.admit("a.example", t0 + 61s), Verdict::Admitted);
    EXPECT_EQ(admission.admit("a.example", t0 + 61s), Verdict::TooManyRunning);
}

TEST(DownloadAdmission, ARefusalIsToldOnceAMinutePerSite) {
    DownloadAdmission admission;
    const auto t0 = DownloadAdmission::Clock::time_point{} + 1h;
    EXPECT_TRUE(admission.tell_refusal("a.example", t0));
    EXPECT_FALSE(admission.tell_refusal("a.example", t0 + 1s));
    EXPECT_TRUE(admission.tell_refusal("b.example", t0 + 1s));
    EXPECT_FALSE(admission.tell_refusal("a.example", t0 + 59s));
    EXPECT_TRUE(admission.tell_refusal("a.example", t0 + 60s));
    EXPECT_FALSE(admission.tell_refusal("a.example", t0 + 61s));
}

// A site with downloads still running is remembered, however long ago they
// started: its running count stands, and a refusal told a minute ago may be
// told again.
TEST(DownloadAdmission, ASiteWithRunningDownloadsIsRemembered) {
    DownloadAdmission admission;
    const auto t0 = DownloadAdmission::Clock::time_point{} + 1h;
    EXPECT_EQ(admission.running("a.example"), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(admission.admit("a.example", t0), Verdict::Admitted);
    EXPECT_EQ(admission.running("a.example"), 3);
    EXPECT_EQ(admission.admit("a.example", t0 + 2min), Verdict::TooManyRunning);
    EXPECT_TRUE(admission.tell_refusal("a.example", t0 + 2min));
    EXPECT_FALSE(admission.tell_refusal("a.example", t0 + 2min + 59s));
    EXPECT_TRUE(admission.tell_refusal("a.example", t0 + 3min));
    EXPECT_EQ(admission.running("a.example"), 3);
}

}  // namespace
