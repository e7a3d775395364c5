#pragma once
// The built-in view that stands in for a page that cannot be shown, when the
// main frame's supervisor (recovery/main_frame_supervisor.h) says so: a load
// that failed, took too long or brought an empty document, a connection that
// could not be verified, a web process that keeps crashing, another site's
// page that closed itself. It is native GTK, so no page can reach
// the shell through it. It has a title area of its own (move drag, minimise,
// close; window/gtk/window_chrome.h); a large icon, a short title and one
// sentence say what happened (error_view_widgets.h), and Retry tries again.
// After a failed load it also tries again on its own, at once when the
// network comes back and otherwise after 2, 4, 8 ... 60 s. A connection that
// could not be verified is only ever tried again, never let through. When
// the address that failed is another site's, the view names that site and
// offers the way back to the service. While a try runs, Retry says so.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/recovery/crash_limiter.h"
#include "shell/recovery/gtk/error_view_widgets.h"
#include "shell/recovery/load_failure.h"
#include "shell/recovery/main_frame_supervisor.h"
#include "shell/recovery/retry_schedule.h"
#include "shell/window/gtk/window_registry.h"
#include "util/non_copyable.h"
#include "util/glib_holders.h"
#include "util/owned_source.h"
#include "util/signal_connection.h"

namespace shell {

class PageErrorView : public PageStandIn, MainFrameSupervisor::Stage, util::NonCopyable {
public:
    // Builds the hidden view into `box`, beside the window's web view, and
    // connects the web view's load signals (with the ShellWindow as data, so
    // the window's destructor disconnects them). `service_address` is the
    // window's first address, which "Back to the service" loads.
    PageErrorView(ShellWindow& window, GtkBox* box, std::string service_address);
    ~PageErrorView() override;

    bool showing() const override { return failure_ != PageFailure::None; }
    bool take_page_close() override { return supervisor_.closed_itself(); }
    MainFrameSupervisor& supervisor() { return supervisor_; }

    // MainFrameSupervisor::Stage. `uri` is loaded again on Retry.
    void show(PageFailure failure, const std::string& uri, bool retry_by_itself,
              std::chrono::seconds at_least) override;
    void hide() override;
    void stop_loading() override;
    void check_content(unsigned ticket) override;
    void wake_at(MainFrameSupervisor::TimePoint when) override;

    // Signal handlers (the glue in the .cpp file calls these). retry() is
    // also what a key binding for reloading calls while the view shows.
    void on_network_changed(bool available);
    void retry() override;
    void back_to_service();
    // The web process ended: the page is reloaded, unless it keeps ending.
    void on_web_process_ended();
    // A new document: what the one before said of its content is void.
    void document_changed();
    // The top document at `url` says whether it has content (content_relay.js).
    void on_content_reported(const std::string& url, bool has_content);

    // The view, as the window holds it.
    static ErrorViewHolder create(ShellWindow& window, GtkBox* box, std::string service_address);

private:
    void schedule_retry(std::chrono::seconds at_least);
    void cancel_retry();
    void start_try(const std::string& uri);
    void present();  // says what failure_ and failed_uri_ say
    void watch_content(WebKitWebView* view);

    // A try shows for at least this long, so that the user sees that it ran.
    static constexpr std::chrono::milliseconds kShortestTry{1000};

    ShellWindow& window_;
    ErrorViewWidgets widgets_;
    std::string service_address_;
    std::vector<std::string> service_origins_;
    PageFailure failure_ = PageFailure::None;
    std::string failed_uri_;
    bool retries_by_itself_ = false;  // as the supervisor asked for the failure on show
    RetrySchedule schedule_;
    CrashLimiter crashes_;
    MainFrameSupervisor supervisor_;
    util::OwnedSource wake_;       // the supervisor's next look
    util::SignalConnection content_connection_;  // where the content relay reports; none without it
    std::optional<bool> content_;           // the committed document's last word, if it spoke
    std::optional<unsigned> waiting_ticket_;  // a content check that its next word answers
    util::OwnedSource retry_;      // the next retry of its own, while one waits
    std::chrono::steady_clock::time_point try_started_{};
    util::OwnedSource held_;       // a failure held back until the try has shown long enough
    util::SignalConnection network_connection_;  // on the process-wide network monitor
};

}  // namespace shell
