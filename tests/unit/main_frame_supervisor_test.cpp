#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/recovery/main_frame_supervisor.h"

#include "fake_clock.h"

namespace {

using namespace std::chrono_literals;
using shell::MainFrameSupervisor;
using shell::PageFailure;

const std::string kService = "https://www.plexo.example/?app=reseller";
const std::string kOther = "https://other.plexo.example/away";

// Records what the supervisor asks for; the test plays the clock and the engine.
struct FakeStage : MainFrameSupervisor::Stage {
    struct Shown {
        PageFailure failure;
        std::string uri;
        bool retry_by_itself;
        std::chrono::seconds at_least;
    };
    std::vector<Shown> shown;
    int hidden = 0;
    int stops = 0;
    std::vector<unsigned> checks;
    std::optional<MainFrameSupervisor::TimePoint> wake;

    void show(PageFailure failure, const std::string& uri, bool retry_by_itself,
              std::chrono::seconds at_least) override {
        shown.push_back({failure, uri, retry_by_itself, at_least});
    }
    void hide() override { ++hidden; }
    void stop_loading() override { ++stops; }
    void check_content(unsigned ticket) override { checks.push_back(ticket); }
    void wake_at(MainFrameSupervisor::TimePoint when) override { wake = when; }
};

struct Fixture {
    FakeStage stage;
    testing_support::FakeClock clock;
    MainFrameSupervisor supervisor{stage, clock, 30s,
                                   {"https://www.plexo.example", "https://plexo.example"}};

    // Moves the clock on to the wake-up asked for, if it is due by `until`.
    void run_until(MainFrameSupervisor::TimePoint until) {
        while (stage.wake && *stage.wake <= until) {
            clock.advance(*stage.wake - clock.now());
            stage.wake.reset();
            supervisor.wake();
        }
        if (until > clock.now()) clock.advance(until - clock.now());
    }
    void answer_content(bool has) { supervisor.content_checked(stage.checks.back(), has); }
    PageFailure last() const { return stage.shown.empty() ? PageFailure::None : stage.shown.back().failure; }
};

TEST(MainFrameSupervisor, NoAnswerWithinTheBoundStopsTheLoadAndShowsTooSlow) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.run_until(f.clock.now() + 29999ms);
    EXPECT_TRUE(f.stage.shown.empty());
    f.run_until(f.clock.now() + 1ms);
    ASSERT_EQ(f.stage.shown.size(), 1u);
    EXPECT_EQ(f.stage.shown[0].failure, PageFailure::TooSlow);
    EXPECT_EQ(f.stage.shown[0].uri, kService);
    EXPECT_TRUE(f.stage.shown[0].retry_by_itself);
    EXPECT_EQ(f.stage.stops, 1);
    // The cancelled load that follows the stop changes nothing.
    f.supervisor.failed(PageFailure::None, kService);
    EXPECT_EQ(f.stage.shown.size(), 1u);
    EXPECT_TRUE(f.supervisor.showing());
}

TEST(MainFrameSupervisor, HeadersWithoutABodyAreAnAnswerStillTooSlow) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.supervisor.answered({200, 0s});
    f.run_until(f.clock.now() + 30s);
    EXPECT_EQ(f.last(), PageFailure::TooSlow);
}

TEST(MainFrameSupervisor, ACommittedDocumentWithNothingInItByTheBoundIsTooSlow) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.supervisor.committed(kService);
    // Asked at once and then every second; an empty answer before the end is no verdict.
    f.answer_content(false);
    f.run_until(f.clock.now() + 10s);
    EXPECT_GE(f.stage.checks.size(), 10u);
    f.answer_content(false);
    EXPECT_TRUE(f.stage.shown.empty());
    f.run_until(f.clock.now() + 20s);
    f.answer_content(false);
    EXPECT_EQ(f.last(), PageFailure::TooSlow);
    EXPECT_EQ(f.stage.stops, 1);
}

TEST(MainFrameSupervisor, ContentSettlesTheLoadAndHidesTheView) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.run_until(f.clock.now() + 30s);
    ASSERT_TRUE(f.supervisor.showing());
    // A retry: the view stays over the new document until it has content.
    f.supervisor.load_started(kService);
    f.supervisor.committed(kService);
    EXPECT_EQ(f.stage.hidden, 0);
    f.answer_content(true);
    EXPECT_EQ(f.stage.hidden, 1);
    EXPECT_TRUE(f.supervisor.page_shown());
    // Nothing is decided after that for this load, however long it runs.
    f.supervisor.finished();
    f.answer_content(false);
    f.run_until(f.clock.now() + 60s);
    EXPECT_EQ(f.stage.shown.size(), 1u);
}

TEST(MainFrameSupervisor, AnAnswerWithNoPageInItShowsTheViewOnceLoaded) {
    const struct {
        const char* why;
        std::string uri;
        unsigned status;
        std::chrono::seconds retry_after;
        bool retry_by_itself;
        std::chrono::seconds at_least;
    } cases[] = {
        {"500, empty", kService, 500, 0s, true, 0s},
        {"502, empty", kService, 502, 0s, true, 0s},
        {"503 with Retry-After", kService, 503, 5s, true, 5s},
        {"Retry-After an hour waits a minute at most", kService, 503, 3600s, true, 60s},
        {"200, empty", kService, 200, 0s, true, 0s},
        {"about:blank: no use trying it again", "about:blank", 0, 0s, false, 0s},
        {"another site's empty page", kOther, 200, 0s, true, 0s},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.supervisor.load_started(c.uri);
        if (c.status) f.supervisor.answered({c.status, c.retry_after});
        f.supervisor.committed(c.uri);
        f.answer_content(false);
        EXPECT_TRUE(f.stage.shown.empty()) << c.why;  // not loaded yet: scripts may still come
        f.supervisor.finished();
        f.answer_content(false);
        ASSERT_EQ(f.stage.shown.size(), 1u) << c.why;
        EXPECT_EQ(f.stage.shown[0].failure, PageFailure::NoPage) << c.why;
        EXPECT_EQ(f.stage.shown[0].uri, c.uri) << c.why;
        EXPECT_EQ(f.stage.shown[0].retry_by_itself, c.retry_by_itself) << c.why;
        EXPECT_EQ(f.stage.shown[0].at_least, c.at_least) << c.why;
    }
}

TEST(MainFrameSupervisor, NoContentAnswerKeepsWhatShowsAndOnlyThat) {
    for (unsigned status : {204u, 205u, 200u}) {
        for (bool page_before : {false, true}) {
            Fixture f;
            if (page_before) {
                f.supervisor.load_started(kService);
                f.supervisor.committed(kService);
                f.answer_content(true);
            }
            f.supervisor.load_started(kService + "&next");
            f.supervisor.answered({status, 7s});
            // The engine drops a 204 or 205: the load fails with no error of its own.
            f.supervisor.failed(PageFailure::None, "");
            const bool expected = !page_before && status != 200;
            EXPECT_EQ(f.last() == PageFailure::NoPage, expected) << status << " " << page_before;
            if (expected) {
                // The view tries again by itself, after the server's wait.
                EXPECT_TRUE(f.stage.shown.back().retry_by_itself) << status;
                EXPECT_EQ(f.stage.shown.back().at_least, 7s) << status;
            }
            EXPECT_EQ(f.supervisor.page_shown(), page_before) << status;
        }
    }
}

TEST(MainFrameSupervisor, AWakeUpBeforeTheBoundOnlyWaitsOn) {
    Fixture f;
    f.supervisor.load_started(kService);
    const auto deadline = *f.stage.wake;
    f.stage.wake.reset();
    f.clock.advance(10s);
    f.supervisor.wake();
    ASSERT_TRUE(f.stage.wake);
    EXPECT_TRUE(f.stage.shown.empty());
    EXPECT_EQ(f.stage.stops, 0);
    EXPECT_EQ(*f.stage.wake, deadline);
}

TEST(MainFrameSupervisor, ALoadThatEndsWithNothingInItsPlaceGetsTheView) {
    for (bool page_before : {false, true}) {
        Fixture f;
        if (page_before) {
            f.supervisor.load_started(kService);
            f.supervisor.committed(kService);
            f.answer_content(true);
        }
        f.supervisor.load_started(kOther);
        f.supervisor.finished();  // no commit, no failure
        EXPECT_EQ(f.last() == PageFailure::NoPage, !page_before) << page_before;
    }
}

TEST(MainFrameSupervisor, ANewDocumentIsNotAPageOnShowUntilItHasContent) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.supervisor.committed(kService);
    f.answer_content(true);
    ASSERT_TRUE(f.supervisor.page_shown());
    f.supervisor.load_started(kService + "&next");
    EXPECT_TRUE(f.supervisor.page_shown());  // the old one shows until the new one commits
    f.supervisor.committed(kService + "&next");
    EXPECT_FALSE(f.supervisor.page_shown());
    f.answer_content(true);
    EXPECT_TRUE(f.supervisor.page_shown());
}

TEST(MainFrameSupervisor, ATryFromTheViewThatTakesLongSaysSoOverAPageThatWasShown) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.supervisor.committed(kService);
    f.answer_content(true);
    // A link of the page fails: the view covers the page.
    f.supervisor.load_started(kOther);
    f.supervisor.failed(PageFailure::Unreachable, kOther);
    ASSERT_TRUE(f.supervisor.showing());
    // Its retry gets no answer: the view says so, whatever is under it.
    f.supervisor.load_started(kOther);
    f.run_until(f.clock.now() + 30s);
    EXPECT_EQ(f.last(), PageFailure::TooSlow);
    EXPECT_EQ(f.stage.stops, 1);
}

TEST(MainFrameSupervisor, ATryFromTheViewThatEndsWithNothingShowsTheViewAgain) {
    // The view's own tries stop while one runs: the supervisor must say
    // again what shows, or the view would wait for ever.
    for (bool no_content_answer : {true, false}) {
        Fixture f;
        f.supervisor.load_started(kService);
        f.supervisor.committed(kService);
        f.answer_content(true);
        f.supervisor.load_started(kOther);
        f.supervisor.failed(PageFailure::Unreachable, kOther);
        f.supervisor.load_started(kOther);
        if (no_content_answer) {
            f.supervisor.answered({204, 0s});
            f.supervisor.failed(PageFailure::None, "");
        } else {
            f.supervisor.finished();
        }
        EXPECT_EQ(f.stage.shown.size(), 2u) << no_content_answer;
        EXPECT_EQ(f.last(), PageFailure::NoPage) << no_content_answer;
    }
}

TEST(MainFrameSupervisor, AShownPageStaysWhileANavigationFromItTakesLong) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.supervisor.committed(kService);
    f.answer_content(true);
    f.supervisor.load_started(kOther);
    f.run_until(f.clock.now() + 31s);
    EXPECT_TRUE(f.stage.shown.empty());
    EXPECT_EQ(f.stage.stops, 0);
}

TEST(MainFrameSupervisor, AnAnswerToAnEarlierDocumentDoesNotCount) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.supervisor.committed(kService);
    const unsigned first = f.stage.checks.back();
    f.supervisor.load_started(kService);
    f.supervisor.committed(kService);
    f.supervisor.content_checked(first, true);
    EXPECT_FALSE(f.supervisor.page_shown());
    f.supervisor.finished();
    f.supervisor.content_checked(first, false);
    EXPECT_TRUE(f.stage.shown.empty());
    f.answer_content(true);
    EXPECT_TRUE(f.supervisor.page_shown());
}

TEST(MainFrameSupervisor, FailuresShowAndACrashIsNotRetriedByItself) {
    Fixture f;
    f.supervisor.load_started(kService);
    f.supervisor.failed(PageFailure::Unreachable, kService);
    EXPECT_EQ(f.last(), PageFailure::Unreachable);
    EXPECT_TRUE(f.stage.shown.back().retry_by_itself);
    // Its deadline is gone with it.
    f.run_until(f.clock.now() + 60s);
    EXPECT_EQ(f.stage.shown.size(), 1u);
    f.supervisor.process_ended();
    f.supervisor.failed(PageFailure::Crashed, kService);
    EXPECT_EQ(f.last(), PageFailure::Crashed);
    EXPECT_FALSE(f.stage.shown.back().retry_by_itself);
}

// A process that ends takes its page and its load with it: the load is not
// said to be too slow later, and a page no longer shows.
TEST(MainFrameSupervisor, AnEndedProcessTakesItsPageAndItsLoad) {
    for (bool committed : {false, true}) {
        Fixture f;
        f.supervisor.load_started(kService);
        if (committed) f.supervisor.committed(kService);
        f.supervisor.process_ended();
        f.run_until(f.clock.now() + 31s);
        if (!f.stage.checks.empty()) f.answer_content(false);
        EXPECT_TRUE(f.stage.shown.empty()) << committed;
        EXPECT_EQ(f.stage.stops, 0) << committed;
    }
    Fixture f;
    f.supervisor.load_started(kService);
    f.supervisor.committed(kService);
    f.answer_content(true);
    ASSERT_TRUE(f.supervisor.page_shown());
    f.supervisor.process_ended();
    EXPECT_FALSE(f.supervisor.page_shown());
    // The next load that gets no answer is too slow: no page shows meanwhile.
    f.supervisor.load_started(kService);
    f.run_until(f.clock.now() + 30s);
    EXPECT_EQ(f.last(), PageFailure::TooSlow);
}

TEST(MainFrameSupervisor, OnlyAnotherSitesPageThatClosesItselfGetsTheView) {
    const struct {
        std::string uri;
        bool taken;
    } cases[] = {{kService, false}, {"https://plexo.example/posts", false}, {kOther, true},
                 {"about:blank", true}};
    for (const auto& c : cases) {
        Fixture f;
        f.supervisor.load_started(c.uri);
        f.supervisor.committed(c.uri);
        f.answer_content(true);
        EXPECT_EQ(f.supervisor.closed_itself(), c.taken) << c.uri;
        EXPECT_EQ(f.last() == PageFailure::Closed, c.taken) << c.uri;
        if (c.taken) {
            EXPECT_FALSE(f.stage.shown.back().retry_by_itself);
        }
    }
    Fixture nothing;  // nothing committed yet: the window's own first load
    EXPECT_FALSE(nothing.supervisor.closed_itself());
}

TEST(MainFrameSupervisor, TheBoundIsNeverLongerThanThirtySeconds) {
    FakeStage stage;
    testing_support::FakeClock clock;
    MainFrameSupervisor supervisor{stage, clock, 600s, {}};
    supervisor.load_started(kService);
    ASSERT_TRUE(stage.wake);
    EXPECT_EQ(*stage.wake - clock.now(), MainFrameSupervisor::kBound);

    const struct {
        const char* value;
        std::chrono::milliseconds expected;
    } cases[] = {{nullptr, 30000ms}, {"3000", 3000ms}, {"1", 1ms}, {"30000", 30000ms},
                 {"30001", 30000ms}, {"0", 30000ms}, {"-5", 30000ms}, {"3s", 30000ms}, {"", 30000ms}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("CASEMENT_TEST_LOAD_BOUND_MS", c.value, 1);
        else
            unsetenv("CASEMENT_TEST_LOAD_BOUND_MS");
        EXPECT_EQ(shell::load_bound_from_environment(), c.expected) << (c.value ? c.value : "unset");
    }
    unsetenv("CASEMENT_TEST_LOAD_BOUND_MS");
}

TEST(MainFrameSupervisor, RetryAfterInSecondsOnly) {
    const struct {
        const char* value;
        long expected;
    } cases[] = {{"5", 5}, {" 120 ", 120}, {"", 0}, {"-1", 0}, {"1.5", 0},
                 {"Wed, 21 Oct 2026 07:28:00 GMT", 0}, {"99999999999", 0},
                 {"999999999", 999999999}, {"1000000000", 0}, {"9", 9}, {"0", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(shell::parse_retry_after(c.value).count(), c.expected) << c.value;
}

}  // namespace

#include "shell/window/navigation_rule.h"

namespace {

TEST(NavigationRule, OnlyAboutAddressesAreEmptyDocuments) {
    const struct {
        const char* uri;
        bool empty;
    } cases[] = {{"about:blank", true}, {"ABOUT:blank", true}, {"about:srcdoc", true},
                 {"about:", true}, {"about", false}, {"https://www.plexo.example/", false},
                 {"data:text/html,", false}, {"https://about:blank@evil.example/", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(shell::is_empty_document_address(c.uri), c.empty) << c.uri;
}

}  // namespace
