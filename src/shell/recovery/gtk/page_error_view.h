#pragma once
// The built-in view that stands in for a page that cannot be shown: a load of
// the main frame that failed, a connection that could not be verified, or a
// web process that keeps crashing. It is native GTK, so no page can reach
// the shell through it. It has a title area of its own (move drag, minimise,
// close; window/gtk/window_chrome.h); a large icon, a short title and one
// sentence say what happened (error_view_widgets.h), and Retry tries again.
// After a failed load it also tries again on its own, at once when the
// network comes back and otherwise after 2, 4, 8 ... 60 s. A connection that
// could not be verified is only ever tried again, never let through. When
// the address that failed is another site's, the view names that site and
// offers the way back to the service.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/recovery/crash_limiter.h"
#include "shell/recovery/gtk/error_view_widgets.h"
#include "shell/recovery/load_failure.h"
#include "shell/recovery/retry_schedule.h"
#include "shell/window/gtk/window_registry.h"
#include "util/non_copyable.h"
#include "util/owned_source.h"

namespace shell {

class PageErrorView : public PageStandIn, util::NonCopyable {
public:
    // Builds the hidden view into `box`, beside the window's web view, and
    // connects the web view's load signals (with the ShellWindow as data, so
    // the window's destructor disconnects them). `service_address` is the
    // window's first address, which "Back to the service" loads.
    PageErrorView(ShellWindow& window, GtkBox* box, std::string service_address);
    ~PageErrorView() override;

    // Covers the web view with the view for `failure`; `uri` is loaded again on Retry.
    void show(PageFailure failure, const std::string& uri);
    bool showing() const override { return failure_ != PageFailure::None; }
    // A committed page is on show (not this view, not a blank window).
    bool page_shown() const { return committed_ && !showing(); }

    // Signal handlers (the glue in the .cpp file calls these). retry() is
    // also what a key binding for reloading calls while the view shows.
    void on_load_committed();
    void on_network_changed(bool available);
    void retry() override;
    void back_to_service();
    // The web process ended: the page is reloaded, unless it keeps ending.
    void on_web_process_ended();

    // The view, as the window holds it.
    static ErrorViewHolder create(ShellWindow& window, GtkBox* box, std::string service_address);

private:
    void hide();
    void schedule_retry();
    void cancel_retry();

    ShellWindow& window_;
    ErrorViewWidgets widgets_;
    std::string service_address_;
    std::vector<std::string> service_origins_;
    PageFailure failure_ = PageFailure::None;
    bool committed_ = false;  // a document has committed since the web process started
    std::string failed_uri_;
    RetrySchedule schedule_;
    CrashLimiter crashes_;
    util::OwnedSource retry_;      // the next retry of its own, while one waits
    gulong network_handler_ = 0;   // on the process-wide network monitor
};

}  // namespace shell
