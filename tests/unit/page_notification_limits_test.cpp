#include <gtest/gtest.h>
#include <glib.h>

#include <cstring>
#include <new>
#include <string>

#include "fake_clock.h"
#include "shell/notifications/page_notification_limits.h"
#include "util/utf8.h"

namespace {

using shell::NotificationRate;
using namespace std::chrono_literals;

size_t characters(const std::string& text) {
    EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) << text;
    return g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
}

std::string times(const std::string& piece, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += piece;
    return out;
}

TEST(BoundedUtf8, CutsAtACharacterBoundaryWithAnEllipsis) {
    const struct {
        const char* what;
        std::string text;
        size_t max;
        std::string expected;
        bool cut;
    } cases[] = {
        {"short enough", "hello", 5, "hello", false},
        {"one too long", "hello!", 5, "hell\u2026", true},
        {"two-byte characters", times("\u00e9", 8), 5, times("\u00e9", 4) + "\u2026", true},
        {"four-byte characters", times("\U0001F600", 3), 2, "\U0001F600\u2026", true},
        {"mixed widths, exactly the limit", "a\u00e9\u20ac\U0001F600", 4, "a\u00e9\u20ac\U0001F600", false},
        {"mixed widths, cut in the middle", "a\u00e9\u20ac\U0001F600b", 3, "a\u00e9\u2026", true},
        {"invalid bytes become characters first", "ab\xff\xfe" "cd", 4, "ab\uFFFD\u2026", true},
        {"a cut UTF-8 sequence at the end", "abc\xe2\x82", 10, "abc\uFFFD\uFFFD", false},
        {"room for the ellipsis only", "hello", 1, "\u2026", true},
        {"nothing at all", "hello", 0, "", true},
        {"empty", "", 3, "", false},
    };
    for (const auto& c : cases) {
        bool cut = !c.cut;
        const std::string bounded = util::bounded_utf8(c.text, c.max, &cut);
        EXPECT_EQ(bounded, c.expected) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
        EXPECT_LE(characters(bounded), c.max) << c.what;
    }
}

TEST(PageNotificationText, AHugeTitleAndBodyFitANotification) {
    // Three-byte characters, so that a cut by bytes would split one.
    const auto text = shell::bounded_notification_text(times("\u20ac", 200000), times("x\u00e9", 2000000));
    EXPECT_EQ(characters(text.summary), shell::kMaxNotificationSummary);
    EXPECT_EQ(characters(text.body), shell::kMaxNotificationBody);
    EXPECT_EQ(text.summary, times("\u20ac", shell::kMaxNotificationSummary - 1) + "\u2026");
    // Markup is the desktop side's business: the text is kept as it is.
    const auto plain = shell::bounded_notification_text("Title <i>x</i> & more", "<b>body</b>");
    EXPECT_EQ(plain.summary, "Title <i>x</i> & more");
    EXPECT_EQ(plain.body, "<b>body</b>");
}

TEST(NotificationRate, ABurstOfThreeThenTwoASecond) {
    testing_support::FakeClock clock;
    NotificationRate rate(clock);
    int shown = 0;
    // A loop of 2,000 within 9 s, as a page can make them.
    for (int i = 0; i < 2000; ++i) {
        if (rate.admit()) ++shown;
        clock.advance(4500us);
    }
    // 3 at once, then one each 500 ms over the 9 s.
    EXPECT_EQ(shown, 3 + 17);

    NotificationRate fresh(clock);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fresh.admit()) << i;
    EXPECT_FALSE(fresh.admit());
    clock.advance(499ms);
    EXPECT_FALSE(fresh.admit());
    clock.advance(1ms);
    EXPECT_TRUE(fresh.admit());
    clock.advance(100ms);
    EXPECT_FALSE(fresh.admit());
    // A long pause gives back no more than the burst.
    clock.advance(1h);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(fresh.admit()) << i;
    EXPECT_FALSE(fresh.admit());
    // A clock that goes back gives no credit, and takes none away.
    clock.advance(-10s);
    EXPECT_FALSE(fresh.admit());
    clock.advance(10s + 500ms);
    EXPECT_TRUE(fresh.admit());
}

// A fresh rate has seen no notification: it counts from the first one,
// whatever the memory it was made in held before.
TEST(NotificationRate, AFreshRateCountsFromItsFirstNotification) {
    const auto start = NotificationRate::Clock::time_point{} + 1h;
    for (unsigned char fill : {0x00, 0x7f, 0xff}) {
        alignas(NotificationRate) unsigned char memory[sizeof(NotificationRate)];
        std::memset(memory, fill, sizeof memory);
        auto* rate = new (memory) NotificationRate;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(rate->admit(start)) << int(fill) << " " << i;
        EXPECT_FALSE(rate->admit(start)) << int(fill);
        EXPECT_TRUE(rate->admit(start + 500ms)) << int(fill);
        rate->~NotificationRate();
    }
}

}  // namespace
