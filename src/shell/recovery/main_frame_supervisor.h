#pragma once
// The one judge of what a window shows: the page, or the built-in view with a
// way forward. It follows each load of the main frame from its start to the
// first document that has content: a load with no answer, or an answered
// load whose document still has nothing in it, within the bound; an answer
// that is an empty document (an error status or 204 with no body, an
// about:blank); a failed load; a page of another site that closed itself.
// Plain C++: the glue (gtk/page_error_view.cpp) feeds it the web view's
// events and carries out what it decides through Stage.

#include <chrono>
#include <string>
#include <vector>

#include "shell/recovery/load_failure.h"
#include "util/clock.h"
#include "util/non_copyable.h"

namespace shell {

// The main frame's answer, as far as the supervisor needs it.
struct MainAnswer {
    unsigned status = 0;
    std::chrono::seconds retry_after{0};  // 0: the server named no wait
};

class MainFrameSupervisor : util::NonCopyable {
public:
    using TimePoint = util::Clock::TimePoint;

    // How long a load may go without an answer, or with a document that has
    // nothing in it, before the view says that the service takes too long.
    static constexpr std::chrono::milliseconds kBound{30000};
    // How often an answered document is asked whether it has content yet.
    static constexpr std::chrono::milliseconds kContentPoll{1000};

    // What the supervisor acts through.
    class Stage {
    public:
        virtual ~Stage() = default;
        // Covers the page with the view for `failure` of `uri`. With
        // `retry_by_itself`, the view tries again on its own, not before
        // `at_least` has passed.
        virtual void show(PageFailure failure, const std::string& uri, bool retry_by_itself,
                          std::chrono::seconds at_least) = 0;
        // Gives the window back to the page.
        virtual void hide() = 0;
        // Stops the main frame's load.
        virtual void stop_loading() = 0;
        // Asks the main frame's document whether it has content; the answer
        // comes to content_checked() with the same `ticket`.
        virtual void check_content(unsigned ticket) = 0;
        // wake() is to be called at `when`; replaces the wake-up asked before.
        virtual void wake_at(TimePoint when) = 0;
    };

    // `bound`: kBound, or shorter (see load_bound_from_environment()).
    // `service_origins` as service_origins() gives them.
    // `clock` outlives the supervisor.
    MainFrameSupervisor(Stage& stage, const util::Clock& clock, std::chrono::milliseconds bound,
                        std::vector<std::string> service_origins);

    // The main frame's events, in the order the engine gives them.
    void load_started(const std::string& uri);
    void answered(const MainAnswer& answer);
    void committed(const std::string& uri);
    void finished();
    // A load that ended without a document; PageFailure::None when the engine
    // gave up on it for a reason of its own (another load, a download ...).
    void failed(PageFailure failure, const std::string& uri);
    // The web process ended: its document went with it.
    void process_ended();
    void content_checked(unsigned ticket, bool has_content);
    void wake();
    // The committed document closed itself. Another site's page is replaced
    // by the view, which leads back to the service: true. The service's own
    // page closes as it always could: false.
    bool closed_itself();

    bool showing() const { return view_; }
    // A committed document with content is on show (not the view, not a blank window).
    bool page_shown() const { return page_ && !view_; }

private:
    enum class Phase { Idle, Waiting, Answered, Done };

    void show(PageFailure failure, const std::string& uri, bool retry_by_itself = true,
              std::chrono::seconds at_least = std::chrono::seconds{0});
    void settle();
    void ask_for_content();

    Stage& stage_;
    const util::Clock& clock_;
    std::chrono::milliseconds bound_;
    std::vector<std::string> service_origins_;

    bool view_ = false;  // the view covers the page
    bool page_ = false;  // a document with content is on show under it, or instead of it
    std::string document_uri_;  // the committed document's address

    // The load being followed.
    Phase phase_ = Phase::Idle;
    std::string load_uri_;
    MainAnswer answer_;  // of the load being followed; status 0 until it comes
    bool load_finished_ = false;
    bool overdue_ = false;  // past the bound with a document that has shown nothing yet
    TimePoint deadline_{};
    unsigned ticket_ = 0;  // the content check whose answer counts
};

// The bound for this run: kBound, or a shorter one that the test-only
// variable CASEMENT_TEST_LOAD_BOUND_MS names (1 to 30000 ms); never longer.
std::chrono::milliseconds load_bound_from_environment();

// Seconds from a Retry-After header's delta-seconds form; 0 for anything else.
std::chrono::seconds parse_retry_after(const std::string& value);

}  // namespace shell
