#pragma once
// The built-in view that stands in for a page that cannot be shown: a load of
// the main frame that failed, a connection that could not be verified, or a
// web process that keeps crashing. It is native GTK, so no page can reach
// the shell through it. It has a title area of its own (move drag, minimise,
// close), says in one sentence what happened and offers Retry; after a
// failed load it also tries again on its own, at once when the network comes
// back and otherwise after 2, 4, 8 ... 60 s. A connection that could not be
// verified is only ever tried again, never let through.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/load_failure.h"
#include "shell/retry_schedule.h"

namespace shell {

struct ShellWindow;

class PageErrorView {
public:
    // Builds the hidden view into `box`, beside the window's web view, and
    // connects the web view's load signals (with the ShellWindow as data, so
    // the window's destructor disconnects them).
    PageErrorView(ShellWindow& window, GtkBox* box);
    ~PageErrorView();
    PageErrorView(const PageErrorView&) = delete;
    PageErrorView& operator=(const PageErrorView&) = delete;

    // Covers the web view with the view for `failure`; `uri` is loaded again on Retry.
    void show(PageFailure failure, const std::string& uri);
    bool showing() const { return failure_ != PageFailure::None; }

    // Signal handlers (the glue in the .cpp file calls these).
    void on_load_committed();
    void on_network_changed(bool available);
    void retry();

private:
    void hide();
    void schedule_retry();
    void cancel_retry();

    ShellWindow& window_;
    GtkWidget* panel_ = nullptr;    // owned by the window's box
    GtkLabel* message_ = nullptr;   // owned by the panel
    GtkWidget* retry_button_ = nullptr;
    PageFailure failure_ = PageFailure::None;
    std::string failed_uri_;
    RetrySchedule schedule_;
    guint retry_source_ = 0;
    gulong network_handler_ = 0;   // on the process-wide network monitor
};

}  // namespace shell
