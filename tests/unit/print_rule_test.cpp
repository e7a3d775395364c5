#include <gtest/gtest.h>

#include "fake_clock.h"
#include "shell/printing/print_rule.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FakeClock;
using shell::InputPlace;
using shell::PrintRequest;
using shell::PrintRule;
using Verdict = PrintRule::Verdict;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::vector<std::string> kService{"https://www.plexo.example", "https://plexo.example"};
const PrintRequest kServiceTop{true, "https://www.plexo.example"};
const PrintRequest kServiceFrame{false, "https://www.plexo.example"};
const PrintRequest kOtherTop{true, "https://other.example"};

TEST(PrintRule, OnlyTheServicesTopLevelPagePrintsWithoutTheUsersInputInADocumentLikeIt) {
    const auto t0 = PrintRule::Clock::now();
    const struct {
        const char* why;
        PrintRequest request;
        std::optional<InputPlace> input;  // pressed 100 ms before the print
        Verdict expected;
    } cases[] = {
        {"the service's page", kServiceTop, std::nullopt, Verdict::Allowed},
        {"bare service host", {true, "https://plexo.example"}, std::nullopt, Verdict::Allowed},
        {"a frame in the service's page", kServiceFrame, std::nullopt, Verdict::NeedsGesture},
        {"a frame, after a click in the top document", kServiceFrame, InputPlace::TopDocument,
         Verdict::NeedsGesture},
        {"a frame, after a click in a frame", kServiceFrame, InputPlace::Frame, Verdict::Allowed},
        {"another site's page", kOtherTop, std::nullopt, Verdict::NeedsGesture},
        {"another site's page, after a click in a frame", kOtherTop, InputPlace::Frame,
         Verdict::NeedsGesture},
        {"another site's page, after a click in it", kOtherTop, InputPlace::TopDocument,
         Verdict::Allowed},
        {"a look-alike origin", {true, "https://www.plexo.example.evil.test"}, std::nullopt,
         Verdict::NeedsGesture},
        {"another port", {true, "https://www.plexo.example:8443"}, std::nullopt,
         Verdict::NeedsGesture},
        {"nothing committed", {true, ""}, std::nullopt, Verdict::NeedsGesture},
        {"an opaque origin", {true, "null"}, std::nullopt, Verdict::NeedsGesture},
    };
    for (const auto& c : cases) {
        PrintRule rule(kService);
        if (c.input) rule.user_input(*c.input, t0 - milliseconds(100));
        EXPECT_EQ(rule.page_print(c.request, t0), c.expected) << c.why;
    }
}

TEST(PrintRule, AnInputOpensOneDialogAndGoesStale) {
    FakeClock clock;
    PrintRule rule(kService, clock);
    rule.user_input(InputPlace::Frame);
    clock.advance(10ms);
    ASSERT_EQ(rule.page_print(kServiceFrame), Verdict::Allowed);
    clock.advance(990ms);
    rule.closed(false);
    // The same click does not open a second one.
    clock.advance(100ms);
    EXPECT_EQ(rule.page_print(kServiceFrame), Verdict::NeedsGesture);
    // An input counts for its whole lifetime, and not a moment longer.
    rule.user_input(InputPlace::Frame);
    clock.advance(PrintRule::kGestureLifetime);
    ASSERT_EQ(rule.page_print(kServiceFrame), Verdict::Allowed);
    rule.closed(false);
    rule.user_input(InputPlace::Frame);
    clock.advance(PrintRule::kGestureLifetime + 1ms);
    EXPECT_EQ(rule.page_print(kServiceFrame), Verdict::NeedsGesture);
}

TEST(PrintRule, OneDialogAtATimeWhoeverAsks) {
    const auto t0 = PrintRule::Clock::now();
    PrintRule rule(kService);
    ASSERT_EQ(rule.user_print(), Verdict::Allowed);  // Ctrl+P
    EXPECT_EQ(rule.page_print(kServiceTop, t0), Verdict::DialogOpen);
    EXPECT_EQ(rule.user_print(), Verdict::DialogOpen);
    rule.closed(true, t0);
    ASSERT_EQ(rule.page_print(kServiceTop, t0), Verdict::Allowed);
    EXPECT_TRUE(rule.dialog_open());
    EXPECT_EQ(rule.user_print(), Verdict::DialogOpen);
    rule.user_input(InputPlace::Frame, t0);
    EXPECT_EQ(rule.page_print(kServiceFrame, t0), Verdict::DialogOpen);
    rule.closed(false, t0);
    EXPECT_FALSE(rule.dialog_open());
}

TEST(PrintRule, EachCancelledScriptDialogMakesThatPageWaitTwiceAsLongUpTo32Seconds) {
    FakeClock clock;
    PrintRule rule(kService, clock);
    for (long wait : {2, 4, 8, 16, 32, 32, 32}) {
        ASSERT_EQ(rule.page_print(kServiceTop), Verdict::Allowed) << wait;
        rule.closed(true);
        clock.advance(1s);
        // Its frames are another page, and the user is never held back.
        rule.user_input(InputPlace::Frame);
        ASSERT_EQ(rule.page_print(kServiceFrame), Verdict::Allowed) << wait;
        rule.closed(false);
        ASSERT_EQ(rule.user_print(), Verdict::Allowed);
        rule.closed(true);
        clock.advance(seconds(wait - 1) - 1ms);
        EXPECT_EQ(rule.page_print(kServiceTop), Verdict::Waiting) << wait;
        clock.advance(1ms);
    }
    // A dialog that printed starts the count again.
    ASSERT_EQ(rule.page_print(kServiceTop), Verdict::Allowed);
    rule.closed(false);
    ASSERT_EQ(rule.page_print(kServiceTop), Verdict::Allowed);
    rule.closed(true);
    clock.advance(2s - 1ms);
    EXPECT_EQ(rule.page_print(kServiceTop), Verdict::Waiting);
    clock.advance(1ms);
    EXPECT_EQ(rule.page_print(kServiceTop), Verdict::Allowed);
}

TEST(PrintRule, AFramesCancelledDialogsHoldBackItsGesturesToo) {
    auto now = PrintRule::Clock::now();
    PrintRule rule(kService);
    rule.user_input(InputPlace::Frame, now);
    ASSERT_EQ(rule.page_print(kServiceFrame, now), Verdict::Allowed);
    rule.closed(true, now);
    rule.user_input(InputPlace::Frame, now + seconds(1));
    EXPECT_EQ(rule.page_print(kServiceFrame, now + seconds(1)), Verdict::Waiting);
    // The service's own page does not wait for its frames.
    EXPECT_EQ(rule.page_print(kServiceTop, now + seconds(1)), Verdict::Allowed);
}

// An input is fresh for exactly kGestureLifetime, its last instant included.
TEST(PrintRule, AnInputIsFreshUpToItsLifetimeInclusive) {
    const auto t0 = PrintRule::Clock::now();
    PrintRule rule(kService);
    rule.user_input(InputPlace::Frame, t0);
    EXPECT_EQ(rule.page_print(kServiceFrame, t0 + PrintRule::kGestureLifetime), Verdict::Allowed);
}

}  // namespace
