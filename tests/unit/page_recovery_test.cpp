/*
 * Checks what follows when a page fails to load: when the next try comes, which failures are shown
 * and whom they name, what the view then says, and which text colour stays readable on a
 * background. Two of the retry tests drive a fake clock, so minutes of waiting pass at once and
 * due times compare exactly. Most of the other checks are tables, with each row run through one
 * function. A failure is sorted from an error's domain and code or from a response that was not
 * shown; that result and the site found from the address together give the title, the sentence and
 * the way back.
 */
#include <gtest/gtest.h>

#include "fake_clock.h"
#include "shell/recovery/load_failure.h"
#include "shell/recovery/retry_schedule.h"
#include "shell/recovery/text_contrast.h"

namespace {

// Asking for a delay is what moves the schedule on, so repeated calls with no reset between them
// stand for failures in a row. After 32 the next doubling would be 64, which the limit cuts to 60.
TEST(RetrySchedule, DoublesFromTwoSecondsUpToAMinuteAndStartsOverOnReset) {
    shell::RetrySchedule schedule;
    std::vector<long> delays;
    // Without a limit the fortieth delay would be 2 to the power 40 seconds, beyond a 32-bit
    // integer. This many calls would therefore also show up a doubling that goes on unseen behind
    // the limit.
    for (int i = 0; i < 40; ++i) delays.push_back(schedule.next_delay().count());
    const std::vector<long> start{2, 4, 8, 16, 32, 60, 60};
    EXPECT_EQ(std::vector<long>(delays.begin(), delays.begin() + 7), start);
    EXPECT_EQ(delays.back(), 60);  // no overflow however long it stays down
    schedule.reset();
    // A reset goes all the way back to the first step, not one step down from the limit.
    EXPECT_EQ(schedule.next_delay().count(), 2);
}

// Each try fails at once, as against a service that is down: the tries come
// 2, 6, 14 and 30 s after the page failed, then a minute apart.
TEST(RetrySchedule, APageThatStaysDownIsTriedAtTwoSixFourteenAndThirtySeconds) {
    testing_support::FakeClock clock;
    const auto failed = clock.now();
    shell::RetrySchedule schedule(clock);
    // A new schedule has no try due; asking for a delay sets one.
    EXPECT_EQ(schedule.due(), std::nullopt);
    std::vector<long> tries;
    for (int i = 0; i < 7; ++i) {
        const auto delay = schedule.next_delay();
        // The call to next_delay also records the moment of the try, as a point in time and not as
        // a remaining wait. It has to be checked before the clock moves, since now plus delay
        // would afterwards lie one whole wait too late.
        ASSERT_EQ(schedule.due(), clock.now() + delay);
        clock.advance(delay);
        tries.push_back(std::chrono::duration_cast<std::chrono::seconds>(clock.now() - failed).count());
    }
    // The tries fall at the running sum of the delays: 2, 2 + 4 = 6, 6 + 8 = 14, 14 + 16 = 30 and
    // 30 + 32 = 62, then 60 more each time.
    EXPECT_EQ(tries, (std::vector<long>{2, 6, 14, 30, 62, 122, 182}));
}

// The network came back, the user left for the service, or a page loaded:
// the try that waited is dropped (a timer that still goes off finds none
// due), and the next failure waits 2 s from then, not the rest of the old wait.
TEST(RetrySchedule, StartingOverDropsTheWaitingTryAndCountsFromTheNextFailure) {
    testing_support::FakeClock clock;
    shell::RetrySchedule schedule(clock);
    // Two waits, of 2 s and 4 s, are used up first, so that the schedule stands at 8 s. One that
    // kept its step over the reset could then not pass for one that started over.
    clock.advance(schedule.next_delay());
    clock.advance(schedule.next_delay());
    const auto old_due = clock.now() + schedule.next_delay();  // 14 s after the failure
    clock.advance(std::chrono::seconds(2));
    schedule.reset();
    EXPECT_EQ(schedule.due(), std::nullopt);
    // This puts the next failure at 6 + 2 + 0.5 = 8.5 s after the first one. Its try is due at
    // 10.5 s, ahead of the dropped one at 14 s.
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(schedule.next_delay(), shell::RetrySchedule::kFirst);
    EXPECT_EQ(schedule.due(), clock.now() + shell::RetrySchedule::kFirst);
    EXPECT_LT(*schedule.due(), old_due);
}

// The domain alone does not settle the outcome: g-io-error-quark gives None for 19 but Unreachable
// for 24 and 39, and WebKitNetworkError gives None for 302 but Unreachable for 399. None means
// that there is no failure to show, as when another load took over or the address became a
// download.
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

// In these rows the proxy is blamed when the address is https, no headers came and the status is
// 300 or above: up to 499 it is ProxyRefused, from 500 on ProxyFailed. The other rows give
// Unshowable when no page is up and None when one stays. The rows for 299, 300, 499 and 500 pin
// down both edges.
TEST(LoadFailure, AResponseThatIsNotShownFailsTheLoadUnlessAPageStays) {
    using shell::PageFailure;
    const std::string service = "https://www.plexo.example/?app=reseller";
    const struct {
        const char* why;
        // The address, the status and whether the response carried headers, in that order.
        shell::MainResponse response;
        // Matters only where the proxy is not to blame: a 200 with headers is Unshowable without a
        // page and None with one, while a CONNECT 403 is ProxyRefused either way.
        bool page_shown;
        PageFailure expected;
    } cases[] = {
        // What libsoup reports for a CONNECT that the proxy answered.
        {"CONNECT 403", {service, 403, false}, false, PageFailure::ProxyRefused},
        {"CONNECT 407", {service, 407, false}, false, PageFailure::ProxyRefused},
        {"CONNECT 302 to a portal", {service, 302, false}, false, PageFailure::ProxyRefused},
        {"CONNECT 502", {service, 502, false}, false, PageFailure::ProxyFailed},
        {"CONNECT 503", {service, 503, false}, false, PageFailure::ProxyFailed},
        {"CONNECT 500", {service, 500, false}, false, PageFailure::ProxyFailed},
        {"CONNECT 499", {service, 499, false}, false, PageFailure::ProxyRefused},
        {"CONNECT 300", {service, 300, false}, false, PageFailure::ProxyRefused},
        {"a tunnel that opened, 299", {service, 299, false}, false, PageFailure::Unshowable},
        // The proxy stands between the page and the user even when one shows.
        {"CONNECT 403 from a page", {service, 403, false}, true, PageFailure::ProxyRefused},
        // The server's own answers carry headers: an unshowable one is a refused download.
        {"server's 403", {service, 403, true}, false, PageFailure::Unshowable},
        {"server's binary page", {service, 200, true}, false, PageFailure::Unshowable},
        {"refused download, page stays", {service, 200, true}, true, PageFailure::None},
        // Not a tunnel: over http the proxy sends a page of its own.
        {"http without headers", {"http://www.plexo.example/", 403, false}, false,
         PageFailure::Unshowable},
        {"a tunnel that opened", {service, 200, false}, false, PageFailure::Unshowable},
        {"no status at all", {service, 0, false}, true, PageFailure::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::classify_unshown_response(c.response, c.page_shown), c.expected) << c.why;
}

// An address is the service's when scheme, host and port together match a listed origin. The
// host's case and the scheme's default port make no difference, so WWW with port 443 over https
// matches, while port 8443 or plain http does not.
TEST(LoadFailure, AnotherSitesAddressIsNotTheService) {
    const std::vector<std::string> service{"https://www.plexo.example", "https://plexo.example"};
    const struct {
        const char* uri;
        bool is_service;
        // Empty both for the service and for an address with no host to name, so is_service is
        // what tells the two apart.
        const char* host;
    } cases[] = {
        {"", true, ""},  // nothing loaded yet: the first load is the service's
        {"https://www.plexo.example/?app=reseller", true, ""},
        {"https://plexo.example/posts", true, ""},
        {"https://WWW.plexo.example:443/", true, ""},
        {"https://other.plexo.example/away", false, "other.plexo.example"},
        {"https://www.plexo.example:8443/", false, "www.plexo.example"},  // another origin
        {"http://www.plexo.example/", false, "www.plexo.example"},
        {"https://www.plexo.example.evil.test/", false, "www.plexo.example.evil.test"},
        {"file:///etc/passwd", false, ""},
        {"not an address", false, ""},
    };
    for (const auto& c : cases) {
        const shell::FailedSite site = shell::failed_site(c.uri, service);
        EXPECT_EQ(site.is_service, c.is_service) << c.uri;
        EXPECT_EQ(site.host, c.host) << c.uri;
    }
}

// The rows offer the way back for another site, named or not, and never for the service. The
// sentence promises further tries except for NotSecure, Crashed, Closed and an empty page without
// a host, where it only says what happened.
TEST(LoadFailure, TheViewNamesWhoFailedAndOffersTheWayBackOnlyFromAnotherSite) {
    using shell::PageFailure;
    // A default FailedSite is the service. The nameless one is what failed_site gives for an
    // address such as a file: one, which is not the service and has no host to put in the title.
    const shell::FailedSite service{}, other{false, "other.example"}, nameless{false, ""};
    const struct {
        PageFailure failure;
        // Refers to one of the three sites above, so they must outlive the table.
        const shell::FailedSite& site;
        const char* icon;
        const char* title;
        const char* sentence;
        bool way_back;
    } cases[] = {
        {PageFailure::Unreachable, service, "network-offline-symbolic", "Cannot reach Plexo",
         "The service cannot be reached right now; Dorrant will keep trying to connect.", false},
        {PageFailure::Unreachable, other, "network-offline-symbolic", "Cannot reach other.example",
         "other.example cannot be reached right now; Dorrant will keep trying while this view is "
         "open.", true},
        {PageFailure::Unreachable, nameless, "network-offline-symbolic", "Cannot show the page",
         "The page cannot be loaded right now; Dorrant will keep trying while this view is open.",
         true},
        {PageFailure::NotSecure, service, "channel-insecure-symbolic",
         "Cannot connect securely to Plexo",
         "The connection to the service could not be verified as secure, so the page was not "
         "loaded.", false},
        {PageFailure::NotSecure, other, "channel-insecure-symbolic",
         "Cannot connect securely to other.example",
         "The connection to other.example could not be verified as secure, so the page was not "
         "loaded.", true},
        {PageFailure::Crashed, service, "computer-fail-symbolic", "Plexo stopped working",
         "The page ended unexpectedly several times in a row, so it was not loaded again.", false},
        {PageFailure::Crashed, other, "computer-fail-symbolic", "other.example stopped working",
         "The page ended unexpectedly several times in a row, so it was not loaded again.", true},
        {PageFailure::ProxyRefused, service, "network-offline-symbolic", "Cannot reach Plexo",
         "The proxy server refused the connection. Dorrant will keep trying to connect.", false},
        {PageFailure::ProxyRefused, other, "network-offline-symbolic", "Cannot reach other.example",
         "The proxy server refused the connection. Dorrant will keep trying while this view is "
         "open.", true},
        {PageFailure::ProxyFailed, service, "network-offline-symbolic", "Cannot reach Plexo",
         "The proxy server could not make the connection. Dorrant will keep trying to connect.",
         false},
        {PageFailure::ProxyFailed, nameless, "network-offline-symbolic", "Cannot show the page",
         "The proxy server could not make the connection. Dorrant will keep trying while this view "
         "is open.", true},
        {PageFailure::Unshowable, service, "network-offline-symbolic", "Cannot reach Plexo",
         "The service sent an answer that cannot be shown. Dorrant will keep trying to connect.",
         false},
        {PageFailure::Unshowable, other, "network-offline-symbolic", "Cannot reach other.example",
         "The site sent an answer that cannot be shown. Dorrant will keep trying while this view "
         "is open.", true},
        {PageFailure::TooSlow, service, "network-offline-symbolic",
         "Plexo is taking too long to respond",
         "The service is taking too long to respond. Dorrant will keep trying to connect.", false},
        {PageFailure::TooSlow, other, "network-offline-symbolic",
         "other.example is taking too long to respond",
         "The site is taking too long to respond. Dorrant will keep trying while this view is "
         "open.", true},
        {PageFailure::TooSlow, nameless, "network-offline-symbolic",
         "The page is taking too long to respond",
         "The site is taking too long to respond. Dorrant will keep trying while this view is "
         "open.", true},
        {PageFailure::NoPage, service, "network-offline-symbolic", "Cannot reach Plexo",
         "The service sent no page to show. Dorrant will keep trying to connect.", false},
        {PageFailure::NoPage, other, "network-offline-symbolic", "Cannot reach other.example",
         "The site sent no page to show. Dorrant will keep trying while this view is open.", true},
        // about:blank and the like: nothing to try again, the way back is what helps.
        {PageFailure::NoPage, nameless, "network-offline-symbolic", "Cannot show the page",
         "This page is empty.", true},
        {PageFailure::Closed, other, "window-close-symbolic", "other.example closed its page",
         "The page that was open here closed itself.", true},
        {PageFailure::Closed, nameless, "window-close-symbolic", "The page closed itself",
         "The page that was open here closed itself.", true},
    };
    for (const auto& c : cases) {
        const auto text = shell::failure_text(c.failure, c.site, "Plexo");
        // The icon is a C string: EXPECT_EQ on two such pointers would compare addresses, not
        // characters.
        EXPECT_STREQ(text.icon, c.icon) << c.title;
        EXPECT_EQ(text.title, c.title);
        EXPECT_EQ(text.sentence, c.sentence) << c.title;
        EXPECT_EQ(text.offers_way_back, c.way_back) << c.title;
    }
    // A name is text, never a format.
    EXPECT_EQ(shell::failure_text(PageFailure::Unreachable, {false, "%s%n"}, "Plexo").title,
              "Cannot reach %s%n");
}

// The theme's text colour is kept where it reaches kReadableContrast on the background, and gives
// way to black or white where it does not. In the rows the green ends up with black and the dark
// blue with white, while both theme backgrounds keep their own text.
TEST(TextContrast, TextReadsOnTheWindowsColourAtFourAndAHalfToOne) {
    using shell::Colour;
    const Colour black{0, 0, 0}, white{1, 1, 1};
    // The ratio is the lighter luminance plus 0.05 over the darker plus 0.05. Black and white give
    // 1.05 / 0.05 = 21 and a colour against itself gives 1, the two ends of the range.
    EXPECT_NEAR(shell::contrast_ratio(black, white), 21.0, 1e-9);
    EXPECT_NEAR(shell::contrast_ratio(white, white), 1.0, 1e-9);
    // The rows are written in steps of 0 to 255, while Colour takes 0 to 1: 150 becomes 150 / 255,
    // about 0.588.
    const auto rgb = [](int r, int g, int b) { return Colour{r / 255.0, g / 255.0, b / 255.0}; };
    const struct {
        Colour background, theme_text, expected;
    } cases[] = {
        // The record's green: the theme's dark grey reads at 3.3:1, black at 5.6:1.
        {rgb(5, 150, 105), rgb(46, 52, 54), black},
        // ... and the dark theme's light grey at 3.4:1.
        {rgb(5, 150, 105), rgb(238, 238, 236), black},
        // The themes' own backgrounds keep their own text colour.
        {rgb(246, 245, 244), rgb(46, 52, 54), rgb(46, 52, 54)},
        {rgb(53, 53, 53), rgb(238, 238, 236), rgb(238, 238, 236)},
        // A dark colour of the page's: white.
        {rgb(30, 60, 120), rgb(46, 52, 54), white},
    };
    for (const auto& c : cases) {
        const Colour text = shell::readable_text_colour(c.background, c.theme_text);
        EXPECT_NEAR(text.red, c.expected.red, 1e-9);
        EXPECT_NEAR(text.green, c.expected.green, 1e-9);
        EXPECT_NEAR(text.blue, c.expected.blue, 1e-9);
        // Checked apart from the expected colour, so that a row which itself expects unreadable
        // text fails too.
        EXPECT_GE(shell::contrast_ratio(c.background, text), shell::kReadableContrast);
    }
}

}  // namespace
