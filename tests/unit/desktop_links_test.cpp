/*
 * Checks when a link may leave the page for the desktop's own handler. A url is first sorted by
 * its scheme; then a DesktopLinkRule is told of a click through clicked() and asked through
 * hand_to_desktop() whether a navigation fits that click. Both take the time as an argument, so
 * the tests neither wait nor read a clock. The last test covers the choice of opener from a flag
 * and a string that may be null.
 */
#include <gtest/gtest.h>

#include "shell/links/desktop_links.h"

namespace {

using shell::ClickPlace;
using shell::DesktopLinkRule;
using shell::LinkNavigation;

// Both hosts are listed because the rule matches the page's whole origin: another subdomain, or
// the same host over http, is refused below.
const std::vector<std::string> kService{"https://www.plexo.example", "https://plexo.example"};
constexpr const char* kMail = "mailto:someone@plexo.example?subject=Hello%20there";

TEST(DesktopLinks, OnlyMailAndPhoneSchemes) {
    struct Case {
        const char* url;
        const char* scheme;
    } cases[] = {
        {"mailto:a@b.example", "mailto"}, {"MAILTO:a@b.example", "mailto"}, {"tel:+1555", "tel"},
        {"Tel:+1555", "tel"},             {"sms:+1555", ""},                {"https://x.example/", ""},
        {"file:///etc/passwd", ""},       {"javascript:alert(1)", ""},      {"mailto", ""},
        {"xmailto:a@b", ""},              {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::desktop_scheme(c.url), c.scheme) << c.url;
}

TEST(DesktopLinks, TheUsersClickInTheServicesTopPageAndNothingElse) {
    using namespace std::chrono_literals;
    // 100 s past the clock's epoch, so that a default time_point taken for a click would be far
    // too old to count.
    const auto t0 = DesktopLinkRule::Clock::time_point{} + 100s;
    struct Case {
        const char* what;
        // When empty, clicked() is not called and the rule is asked in its fresh state.
        std::optional<ClickPlace> click;  // the relay's last report, just before
        const char* clicked_url;
        // The first flag is cleared in "a script's navigation", the second in "no user gesture";
        // either one alone is enough for a refusal.
        LinkNavigation navigation;
        // The limit is inclusive: 1000 ms still passes, 1001 ms does not.
        std::chrono::milliseconds after;  // from the click to the decision
        bool desktop;
    } cases[] = {
        {"the service's link", ClickPlace::TopDocument, kMail,
         {kMail, true, true, "https://www.plexo.example"}, 10ms, true},
        {"without www.", ClickPlace::TopDocument, "tel:+1555",
         {"tel:+1555", true, true, "https://plexo.example"}, 10ms, true},
        {"in the instant of the click", ClickPlace::TopDocument, kMail,
         {kMail, true, true, "https://www.plexo.example"}, 0ms, true},
        {"the click as old as it may be", ClickPlace::TopDocument, kMail,
         {kMail, true, true, "https://www.plexo.example"}, 1000ms, true},
        {"a click long ago", ClickPlace::TopDocument, kMail,
         {kMail, true, true, "https://www.plexo.example"}, 1001ms, false},
        {"a frame's link", ClickPlace::Frame, kMail,
         {kMail, true, true, "https://www.plexo.example"}, 10ms, false},
        {"no click the relay saw", std::nullopt, "",
         {kMail, true, true, "https://www.plexo.example"}, 10ms, false},
        {"another link than the one clicked", ClickPlace::TopDocument, "mailto:other@plexo.example",
         {kMail, true, true, "https://www.plexo.example"}, 10ms, false},
        {"a script's navigation", ClickPlace::TopDocument, kMail,
         {kMail, false, true, "https://www.plexo.example"}, 10ms, false},
        {"no user gesture", ClickPlace::TopDocument, kMail,
         {kMail, true, false, "https://www.plexo.example"}, 10ms, false},
        {"another site's page", ClickPlace::TopDocument, kMail,
         {kMail, true, true, "https://other.plexo.example"}, 10ms, false},
        {"the service over http", ClickPlace::TopDocument, kMail,
         {kMail, true, true, "http://www.plexo.example"}, 10ms, false},
        {"no committed page", ClickPlace::TopDocument, kMail, {kMail, true, true, ""}, 10ms, false},
        {"another scheme", ClickPlace::TopDocument, "sms:+1555",
         {"sms:+1555", true, true, "https://www.plexo.example"}, 10ms, false},
        {"a web link", ClickPlace::TopDocument, "https://www.plexo.example/x",
         {"https://www.plexo.example/x", true, true, "https://www.plexo.example"}, 10ms, false},
    };
    for (const auto& c : cases) {
        // A new rule for each case, since a refused case may leave its click behind for the next
        // one.
        DesktopLinkRule rule(kService);
        if (c.click) rule.clicked(*c.click, c.clicked_url, t0);
        EXPECT_EQ(rule.hand_to_desktop(c.navigation, t0 + c.after), c.desktop) << c.what;
    }
}

TEST(DesktopLinks, OneClickOneLaunch) {
    using namespace std::chrono_literals;
    const auto t0 = DesktopLinkRule::Clock::time_point{} + 100s;
    const LinkNavigation mail{kMail, true, true, "https://www.plexo.example"};
    DesktopLinkRule rule(kService);
    rule.clicked(ClickPlace::TopDocument, kMail, t0);
    EXPECT_TRUE(rule.hand_to_desktop(mail, t0 + 5ms));
    // The click is only 6 ms old, so it is refused for having been used, not for its age.
    EXPECT_FALSE(rule.hand_to_desktop(mail, t0 + 6ms));  // the same navigation asked again
    rule.clicked(ClickPlace::TopDocument, kMail, t0 + 10ms);
    EXPECT_TRUE(rule.hand_to_desktop(mail, t0 + 11ms));
    // A frame's click after the top page's: the top page's is gone.
    rule.clicked(ClickPlace::TopDocument, kMail, t0 + 20ms);
    rule.clicked(ClickPlace::Frame, kMail, t0 + 21ms);
    EXPECT_FALSE(rule.hand_to_desktop(mail, t0 + 22ms));
}

TEST(DesktopLinks, ThePortalInASandbox) {
    // Of the strings tried only "1" asks for the portal, and a set flag wins even over "0".
    EXPECT_EQ(shell::desktop_opener(false, nullptr), shell::DesktopOpener::Gio);
    EXPECT_EQ(shell::desktop_opener(false, "0"), shell::DesktopOpener::Gio);
    EXPECT_EQ(shell::desktop_opener(false, ""), shell::DesktopOpener::Gio);
    EXPECT_EQ(shell::desktop_opener(false, "1"), shell::DesktopOpener::Portal);
    EXPECT_EQ(shell::desktop_opener(true, nullptr), shell::DesktopOpener::Portal);
    EXPECT_EQ(shell::desktop_opener(true, "0"), shell::DesktopOpener::Portal);
}

}  // namespace
