#include "shell/recovery/main_frame_supervisor.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "shell/recovery/retry_schedule.h"

namespace shell {

namespace {

bool all_digits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 204 and 205 tell the engine to keep what it shows: with nothing on show, nothing is.
bool keeps_what_shows(unsigned status) { return status == 204 || status == 205; }

}  // namespace

MainFrameSupervisor::MainFrameSupervisor(Stage& stage, const util::Clock& clock,
                                         std::chrono::milliseconds bound,
                                         std::vector<std::string> service_origins)
    : stage_(stage),
      clock_(clock),
      bound_(std::min(bound, std::chrono::milliseconds(kBound))),
      service_origins_(std::move(service_origins)) {}

void MainFrameSupervisor::load_started(const std::string& uri) {
    phase_ = Phase::Waiting;
    load_uri_ = uri;
    answer_ = {};
    load_finished_ = false;
    overdue_ = false;
    ++ticket_;
    deadline_ = clock_.now() + bound_;
    stage_.wake_at(deadline_);
}

void MainFrameSupervisor::answered(const MainAnswer& answer) { answer_ = answer; }

void MainFrameSupervisor::committed(const std::string& uri) {
    // A commit with no start seen (a document the engine made by itself) is
    // followed all the same.
    if (phase_ != Phase::Waiting) load_started(uri);
    phase_ = Phase::Answered;
    document_uri_ = uri;
    page_ = false;  // the document before it is gone; this one has shown nothing yet
    ask_for_content();
    stage_.wake_at(std::min(clock_.now() + kContentPoll, deadline_));
}

void MainFrameSupervisor::finished() {
    if (phase_ == Phase::Answered) {
        load_finished_ = true;
        ask_for_content();
        return;
    }
    if (phase_ != Phase::Waiting) return;
    // Ended with no document and no failure: a page that showed still does;
    // the view, which this try left, says it again and tries on.
    phase_ = Phase::Done;
    if (view_ || !page_) show(PageFailure::NoPage, load_uri_);
}

void MainFrameSupervisor::failed(PageFailure failure, const std::string& uri) {
    if (failure == PageFailure::None) {
        if (phase_ != Phase::Waiting) return;
        phase_ = Phase::Done;
        // An answer that tells the engine to keep what it shows, when no page shows.
        if (keeps_what_shows(answer_.status) && (view_ || !page_))
            show(PageFailure::NoPage, load_uri_, true, answer_.retry_after);
        return;
    }
    phase_ = Phase::Done;
    ++ticket_;
    show(failure, uri.empty() ? load_uri_ : uri, failure != PageFailure::Crashed);
}

void MainFrameSupervisor::process_ended() {
    page_ = false;
    if (phase_ != Phase::Done) phase_ = Phase::Idle;
    ++ticket_;
}

void MainFrameSupervisor::content_checked(unsigned ticket, bool has_content) {
    if (ticket != ticket_ || phase_ != Phase::Answered) return;
    if (has_content) {
        settle();
        return;
    }
    if (load_finished_) {
        // Loaded, and nothing in it: an empty body, an about:blank.
        phase_ = Phase::Done;
        const FailedSite site = failed_site(document_uri_, service_origins_);
        const bool addressless = !site.is_service && site.host.empty();
        show(PageFailure::NoPage, document_uri_, !addressless, answer_.retry_after);
        return;
    }
    if (overdue_) {
        phase_ = Phase::Done;
        stage_.stop_loading();
        show(PageFailure::TooSlow, document_uri_);
    }
}

void MainFrameSupervisor::wake() {
    const TimePoint now = clock_.now();
    if (phase_ == Phase::Waiting) {
        if (now < deadline_) {
            stage_.wake_at(deadline_);
            return;
        }
        phase_ = Phase::Done;
        // A page that shows stays usable while the engine goes on loading.
        if (page_ && !view_) return;
        ++ticket_;
        stage_.stop_loading();
        show(PageFailure::TooSlow, load_uri_);
        return;
    }
    if (phase_ != Phase::Answered) return;
    if (now >= deadline_) overdue_ = true;
    ask_for_content();
    // The document may be too busy to answer: it shows what it has, and is
    // asked again.
    stage_.wake_at(overdue_ ? now + kContentPoll : std::min(now + kContentPoll, deadline_));
}

bool MainFrameSupervisor::closed_itself() {
    if (document_uri_.empty() || failed_site(document_uri_, service_origins_).is_service) return false;
    phase_ = Phase::Done;
    page_ = false;
    ++ticket_;
    show(PageFailure::Closed, document_uri_, false);
    return true;
}

void MainFrameSupervisor::show(PageFailure failure, const std::string& uri, bool retry_by_itself,
                               std::chrono::seconds at_least) {
    view_ = true;
    stage_.show(failure, uri, retry_by_itself, std::min(at_least, std::chrono::seconds(RetrySchedule::kLongest)));
}

void MainFrameSupervisor::settle() {
    phase_ = Phase::Done;
    page_ = true;
    if (view_) {
        view_ = false;
        stage_.hide();
    }
}

void MainFrameSupervisor::ask_for_content() { stage_.check_content(ticket_); }

std::chrono::milliseconds load_bound_from_environment() {
    const char* value = std::getenv("CASEMENT_TEST_LOAD_BOUND_MS");
    if (!value || !all_digits(value)) return MainFrameSupervisor::kBound;
    const long ms = std::atol(value);
    if (ms < 1 || ms > MainFrameSupervisor::kBound.count()) return MainFrameSupervisor::kBound;
    return std::chrono::milliseconds(ms);
}

std::chrono::seconds parse_retry_after(const std::string& value) {
    std::string_view text(value);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!all_digits(text)) return std::chrono::seconds{0};
    return std::chrono::seconds(std::atol(std::string(text).c_str()));
}

}  // namespace shell
