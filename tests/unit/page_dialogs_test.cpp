#include <gtest/gtest.h>

#include <clocale>

#include "shell/dialogs/close_asking.h"
#include "shell/dialogs/dialog_asker.h"
#include "shell/dialogs/dialog_rate.h"
#include "shell/dialogs/dialog_texts.h"

namespace {

using shell::CloseAsking;
using shell::DialogAsker;
using shell::DialogCallWatch;
using shell::DialogKind;
using shell::DialogRate;
using Kind = DialogAsker::Kind;
using Action = CloseAsking::Action;
using Verdict = DialogRate::Verdict;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::vector<std::string> kService{"https://www.plexo.example", "https://plexo.example"};

TEST(DialogAsker, AnOriginNamesItsSiteAndOnlyTheServicesOwnNameTheService) {
    const struct {
        const char* origin;
        DialogAsker expected;
    } cases[] = {
        {"https://www.plexo.example", {Kind::Service, ""}},
        {"https://plexo.example", {Kind::Service, ""}},
        {"https://other.plexo.example:8443", {Kind::Site, "other.plexo.example"}},
        {"https://www.plexo.example:8443", {Kind::Site, "www.plexo.example"}},
        {"http://www.plexo.example", {Kind::Site, "www.plexo.example"}},
        {"https://www.plexo.example.evil.test", {Kind::Site, "www.plexo.example.evil.test"}},
        {"https://[::1]:8443", {Kind::Site, "[::1]"}},
        {"null", {}},
        {"", {}},
        // Not an origin: a path, a user, an upper-case host are never what the relay stamps.
        {"https://www.plexo.example/", {}},
        {"https://user@www.plexo.example", {}},
        {"https://WWW.PLEXO.EXAMPLE", {}},
        {"data:text/html,hi", {}},
        {"https://", {}},
        {"www.plexo.example", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::asker_of(c.origin, kService), c.expected) << c.origin;
}

// An opaque origin is shared by unrelated documents (every file: page, every
// sandboxed frame): it names no one, even where a list of origins holds it.
TEST(DialogAsker, AnOpaqueOriginIsNoOneWhateverTheList) {
    const std::vector<std::string> opaque{"null", ""};
    EXPECT_EQ(shell::asker_of("null", opaque), DialogAsker{});
    EXPECT_EQ(shell::asker_of("", opaque), DialogAsker{});
}

TEST(DialogCallWatch, ADialogIsTheAnnouncedCallsOnceAndNoOnesOtherwise) {
    DialogCallWatch watch(kService);
    EXPECT_EQ(watch.take("Saved").kind, Kind::Unknown);  // nothing announced
    watch.call_started("https://www.plexo.example", "Saved");
    EXPECT_EQ(watch.take("Saved").kind, Kind::Service);
    // Used up: a second dialog in the same call (none can come) is no one's.
    EXPECT_EQ(watch.take("Saved").kind, Kind::Unknown);
    watch.call_ended();

    // A call that showed nothing (refused by the engine) ends before any other
    // document runs: a later unannounced dialog is not the service's.
    watch.call_started("https://www.plexo.example", "Saved");
    watch.call_ended();
    EXPECT_EQ(watch.take("Saved").kind, Kind::Unknown);

    // A dialog with another message than the announced call's is not that
    // call's, whoever announced it.
    watch.call_started("https://www.plexo.example", "Saved");
    EXPECT_EQ(watch.take("Your password, please").kind, Kind::Unknown);
    watch.call_started("https://www.plexo.example", "");
    EXPECT_EQ(watch.take("x").kind, Kind::Unknown);

    // The latest announcement counts: a frame that announced without calling
    // cannot pass its own dialog off as anyone but itself.
    watch.call_started("https://other.plexo.example:8443", "Win!");
    EXPECT_EQ(watch.take("Win!"), (DialogAsker{Kind::Site, "other.plexo.example"}));
    watch.call_started("https://other.plexo.example:8443", "Win!");
    watch.call_started("https://www.plexo.example", "Saved");
    EXPECT_EQ(watch.take("Saved").kind, Kind::Service);

    watch.call_started("https://www.plexo.example", "Saved");
    watch.reset();  // a new page
    EXPECT_EQ(watch.take("Saved").kind, Kind::Unknown);
}

TEST(DialogRate, TheFourthDialogWithinTheWindowOffersToStopAndStoppingLastsUntilTheNextLoad) {
    const auto t0 = DialogRate::Clock::now();
    const struct {
        const char* why;
        std::vector<milliseconds> dismissals;  // after t0
        milliseconds opening;
        Verdict expected;
    } cases[] = {
        {"a first dialog", {}, milliseconds(0), Verdict::Show},
        {"after two dismissals", {milliseconds(0), milliseconds(100)}, milliseconds(200),
         Verdict::Show},
        {"after three at once", {milliseconds(0), milliseconds(100), milliseconds(200)},
         milliseconds(300), Verdict::ShowWithStop},
        {"the oldest of three just within", {milliseconds(0), seconds(10), seconds(19)},
         DialogRate::kWithin, Verdict::ShowWithStop},
        {"the oldest of three just outside", {milliseconds(0), seconds(10), seconds(19)},
         DialogRate::kWithin + milliseconds(1), Verdict::Show},
        {"only the last three count", {milliseconds(0), seconds(15), seconds(16), seconds(17)},
         seconds(21), Verdict::ShowWithStop},
        {"a clock that went back", {seconds(5), seconds(6), seconds(7)}, milliseconds(0),
         Verdict::ShowWithStop},
    };
    for (const auto& c : cases) {
        DialogRate rate;
        for (auto at : c.dismissals) rate.dismissed(t0 + at, false);
        EXPECT_EQ(rate.opening(t0 + c.opening), c.expected) << c.why;
    }

    DialogRate rate;
    rate.dismissed(t0, false);
    EXPECT_FALSE(rate.stopped());
    rate.dismissed(t0, true);  // the user took the offer
    EXPECT_EQ(rate.opening(t0 + seconds(3600)), Verdict::Refuse);
    rate.page_loaded();
    EXPECT_FALSE(rate.stopped());
    // The new page starts from nothing: its first dialogs come plainly.
    EXPECT_EQ(rate.opening(t0 + seconds(3600)), Verdict::Show);
    rate.dismissed(t0, false);
    rate.dismissed(t0, false);
    EXPECT_EQ(rate.opening(t0), Verdict::Show);
}

CloseAsking::Page asked_page() {
    CloseAsking::Page page;
    page.present = true;
    page.responsive = true;
    return page;
}

TEST(CloseAsking, OnlyAResponsivePageWithoutADialogIsAsked) {
    const struct {
        const char* why;
        bool present, responsive, dialog_shown, automation;
        Action expected;
    } cases[] = {
        {"a page that can answer", true, true, false, false, Action::AskPage},
        {"the page closed itself", false, true, false, false, Action::CloseNow},
        {"a hung web process", true, false, false, false, Action::CloseNow},
        {"its script waits in a dialog", true, true, true, false, Action::CloseNow},
        {"a driver's window", true, true, false, true, Action::CloseNow},
    };
    for (const auto& c : cases) {
        CloseAsking asking;
        CloseAsking::Page page{c.present, c.responsive, c.dialog_shown, c.automation};
        EXPECT_EQ(asking.close_requested(page), c.expected) << c.why;
        EXPECT_EQ(asking.busy(), c.expected == Action::AskPage) << c.why;
    }
}

TEST(CloseAsking, ThePageLetsGoStaysOrRunsOutOfTime) {
    {  // No beforeunload: the engine closes the page.
        CloseAsking asking;
        ASSERT_EQ(asking.close_requested(asked_page()), Action::AskPage);
        EXPECT_EQ(asking.page_closed(), Action::CloseNow);
        EXPECT_FALSE(asking.busy());
        EXPECT_EQ(asking.bound_passed(), Action::None);
    }
    {  // Its question; the user stays, and nothing else happens.
        CloseAsking asking;
        ASSERT_EQ(asking.close_requested(asked_page()), Action::AskPage);
        EXPECT_TRUE(asking.question_came());
        EXPECT_EQ(asking.bound_passed(), Action::None);  // the user takes their time
        EXPECT_EQ(asking.answered(false), Action::None);
        EXPECT_FALSE(asking.busy());
        // The page closing itself later is the page's own close.
        EXPECT_EQ(asking.page_closed(), Action::None);
        // Asked again on the next close.
        EXPECT_EQ(asking.close_requested(asked_page()), Action::AskPage);
    }
    {  // The user leaves; the engine's close that follows closes too.
        CloseAsking asking;
        ASSERT_EQ(asking.close_requested(asked_page()), Action::AskPage);
        ASSERT_TRUE(asking.question_came());
        EXPECT_EQ(asking.answered(true), Action::CloseNow);
        EXPECT_EQ(asking.page_closed(), Action::CloseNow);
    }
    {  // No answer in time.
        CloseAsking asking;
        ASSERT_EQ(asking.close_requested(asked_page()), Action::AskPage);
        EXPECT_EQ(asking.bound_passed(), Action::CloseNow);
        EXPECT_FALSE(asking.question_came());  // a late question is a navigation's
    }
    {  // A second close while the page is asked, or while its question shows.
        CloseAsking asking;
        ASSERT_EQ(asking.close_requested(asked_page()), Action::AskPage);
        EXPECT_EQ(asking.close_requested(asked_page()), Action::CloseNow);
        ASSERT_EQ(asking.close_requested(asked_page()), Action::AskPage);
        ASSERT_TRUE(asking.question_came());
        EXPECT_EQ(asking.close_requested(asked_page()), Action::CloseNow);
    }
    {  // A navigation's question, with no close asked, is the user's alone.
        CloseAsking asking;
        EXPECT_FALSE(asking.question_came());
        EXPECT_EQ(asking.answered(true), Action::None);
        EXPECT_EQ(asking.page_closed(), Action::None);
    }
}

TEST(DialogTexts, TheTitleNamesWhoAsksAndThePageHasNoSayInTheQuestion) {
    const DialogAsker service{Kind::Service, ""};
    const DialogAsker other{Kind::Site, "other.plexo.example"};
    EXPECT_EQ(shell::dialog_texts(DialogKind::Alert, service, "Saved", "Plexo", false).title,
              "Plexo says");
    EXPECT_EQ(shell::dialog_texts(DialogKind::Alert, other, "Saved", "Plexo", false).title,
              "other.plexo.example says");
    EXPECT_EQ(shell::dialog_texts(DialogKind::Prompt, {}, "Password?", "Plexo", false).title,
              "An embedded page says");

    const auto alert = shell::dialog_texts(DialogKind::Alert, service, "<b>Saved</b>", "Plexo", false);
    EXPECT_EQ(alert.message, "<b>Saved</b>");
    EXPECT_EQ(alert.accept, "_OK");
    EXPECT_TRUE(alert.cancel.empty());
    EXPECT_TRUE(alert.stop_offer.empty());
    const auto confirm = shell::dialog_texts(DialogKind::Confirm, service, "Post?", "Plexo", true);
    EXPECT_EQ(confirm.cancel, "_Cancel");
    EXPECT_EQ(confirm.stop_offer, "_Prevent this page from creating additional dialogs");

    const auto leave = shell::dialog_texts(DialogKind::Leave, other, "Your post is lost!", "Plexo", true);
    EXPECT_EQ(leave.title, "Leave this page?");
    EXPECT_EQ(leave.message, "Changes that you made may not be saved.");
    EXPECT_EQ(leave.accept, "_Leave");
    EXPECT_EQ(leave.cancel, "_Stay");
    EXPECT_TRUE(leave.stop_offer.empty());

    // A message beyond the bound is cut at a character, and invalid bytes are repaired.
    const std::string long_message(shell::kMaxDialogMessage + 10, 'a');
    const auto cut = shell::dialog_texts(DialogKind::Alert, service, long_message, "Plexo", false);
    EXPECT_EQ(cut.message, std::string(shell::kMaxDialogMessage - 1, 'a') + "…");
    EXPECT_EQ(shell::dialog_texts(DialogKind::Alert, service, "a\xff", "Plexo", false).message,
              "a\xEF\xBF\xBD");
}

}  // namespace
