/*
 * Covers the web view with a panel when a page cannot be loaded or its web process keeps ending,
 * and takes it away again once a load commits. Signal handlers sort the failure and call show(),
 * which swaps the panel in and, except after a crash, starts a timer. The timer, the button and a
 * returning network all lead to retry(), which loads the failed address again; that load ends in
 * show() with the next delay or in hide(). At most one timer is pending, and its id is kept in
 * retry_source_.
 */
#include "shell/page_error_view.h"

#include <memory>

#include "shell/translations.h"
#include "shell/window_factory.h"
#include "shell/window_registry.h"

namespace shell {
namespace {

constexpr int kTitleHeight = 36;
// Leaves the window's own resize edges (5 logical pixels) uncovered.
constexpr int kEdge = 5;

const char* message_for(PageFailure failure) {
    switch (failure) {
        case PageFailure::NotSecure:
            return _("The connection to the service could not be verified as secure, so the page "
                     "was not loaded.");
        case PageFailure::Crashed:
            return _("The page stopped working.");
        // Whatever has no case of its own gets the promise of further tries, so a failure that
        // show() does not retry needs its own text, as Crashed has.
        default:
            return _("The service cannot be reached right now; Dorrant will keep trying to "
                     "connect.");
    }
}

// ---- glue: web view and widget signals to the view

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* uri, GError* error,
                        ShellWindow* w) {
    // Without an error view the engine handles the failure in its own way.
    if (!w->error_view) return FALSE;
    const PageFailure failure =
        classify_load_error(error ? g_quark_to_string(error->domain) : "", error ? error->code : 0);
    // A failure classified as None leaves the panel as it is, whether shown or hidden.
    if (failure != PageFailure::None) w->error_view->show(failure, uri ? uri : "");
    return TRUE;  // never the engine's own error page
}

gboolean on_tls_failed(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                       ShellWindow* w) {
    // No exception is ever added for the certificate: the load stays failed.
    if (w->error_view) w->error_view->show(PageFailure::NotSecure, uri ? uri : "");
    // Returning TRUE marks the failure as handled, so the engine does not follow up with
    // load-failed, which could replace this message.
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ShellWindow* w) {
    if (event == WEBKIT_LOAD_COMMITTED && w->error_view) w->error_view->on_load_committed();
}

// A web process that ends is reloaded, unless it keeps ending.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               ShellWindow* w) {
    // The program ended this process itself, so it neither counts as a crash nor causes a reload.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    // As long as the limiter agrees, the reload happens without the panel; once it refuses, the
    // page stays down until the user presses Retry.
    if (w->crashes.should_reload(CrashLimiter::Clock::now())) {
        webkit_web_view_reload(view);
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    if (w->error_view) w->error_view->show(PageFailure::Crashed, uri ? uri : "");
}

void on_network_changed(GNetworkMonitor*, gboolean available, PageErrorView* view) {
    view->on_network_changed(available);
}

void on_retry_clicked(GtkButton*, PageErrorView* view) { view->retry(); }

gboolean on_title_press(GtkWidget*, GdkEventButton* event, ShellWindow* w) {
    if (event->button != 1) return FALSE;
    // GTK reports a double click as two ordinary presses followed by this event, so the presses
    // before it have already gone through the drag branch below.
    if (event->type == GDK_2BUTTON_PRESS) {
        if (w->maximized)
            gtk_window_unmaximize(w->window);
        else
            gtk_window_maximize(w->window);
        return TRUE;
    }
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    gtk_window_begin_move_drag(w->window, static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return TRUE;
}

void on_minimise_clicked(GtkButton*, ShellWindow* w) { gtk_window_iconify(w->window); }

// The close sequence destroys this view's widgets, so it runs after the click.
void on_close_clicked(GtkButton*, ShellWindow* w) {
    // Holds a copy of the label instead of the ShellWindow, which may be gone by the time the idle
    // callback runs. The environment has to live until then.
    struct Request {
        WindowEnvironment* env;
        std::string label;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* request = static_cast<Request*>(data);
            request->env->close_window(request->label);
            return G_SOURCE_REMOVE;
        },
        new Request{w->env, w->label}, [](gpointer data) { delete static_cast<Request*>(data); });
}

GtkWidget* window_button(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_set_size_request(button, kTitleHeight, kTitleHeight);
    // Keeps the keyboard focus from landing on the title buttons, so Retry is the panel's one
    // button reached with the keyboard.
    gtk_widget_set_can_focus(button, FALSE);
    return button;
}

GtkWidget* build_title_area(ShellWindow& w) {
    GtkWidget* area = gtk_event_box_new();
    gtk_widget_set_size_request(area, -1, kTitleHeight);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    GtkWidget* title = gtk_label_new(gtk_window_get_title(w.window));
    gtk_widget_set_margin_start(title, 12);
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_box_pack_start(GTK_BOX(row), title, TRUE, TRUE, 0);
    GtkWidget* minimise = window_button("window-minimize-symbolic", _("Minimise"));
    GtkWidget* close = window_button("window-close-symbolic", _("Close"));
    gtk_box_pack_start(GTK_BOX(row), minimise, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), close, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(area), row);
    g_signal_connect(area, "button-press-event", G_CALLBACK(on_title_press), &w);
    g_signal_connect(minimise, "clicked", G_CALLBACK(on_minimise_clicked), &w);
    g_signal_connect(close, "clicked", G_CALLBACK(on_close_clicked), &w);
    return area;
}

}  // namespace

PageErrorView::PageErrorView(ShellWindow& window, GtkBox* box) : window_(window) {
    bind_translations();
    panel_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_margin_start(panel_, kEdge);
    gtk_widget_set_margin_end(panel_, kEdge);
    gtk_widget_set_margin_top(panel_, kEdge);
    gtk_widget_set_margin_bottom(panel_, kEdge);
    gtk_box_pack_start(GTK_BOX(panel_), build_title_area(window), FALSE, FALSE, 0);

    GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_valign(body, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(body, GTK_ALIGN_CENTER);
    message_ = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_line_wrap(message_, TRUE);
    gtk_label_set_max_width_chars(message_, 80);
    gtk_label_set_justify(message_, GTK_JUSTIFY_CENTER);
    retry_button_ = gtk_button_new_with_mnemonic(_("_Retry"));
    gtk_widget_set_halign(retry_button_, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(body), GTK_WIDGET(message_));
    gtk_container_add(GTK_CONTAINER(body), retry_button_);
    gtk_box_pack_start(GTK_BOX(panel_), body, TRUE, TRUE, 0);
    // Keeps the message centred in the window, not in the space under the title.
    GtkWidget* balance = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(balance, -1, kTitleHeight);
    gtk_box_pack_start(GTK_BOX(panel_), balance, FALSE, FALSE, 0);

    gtk_box_pack_start(box, panel_, TRUE, TRUE, 0);
    // Keeps a show_all on the window from revealing the panel before there is a failure; show()
    // lifts this.
    gtk_widget_set_no_show_all(panel_, TRUE);
    g_signal_connect(retry_button_, "clicked", G_CALLBACK(on_retry_clicked), this);

    WebKitWebView* view = window.webview;
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &window);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
    // The qualified name selects the free function above; inside the class the plain name would
    // find the member.
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(shell::on_network_changed), this);
}

PageErrorView::~PageErrorView() {
    // The widgets went with the window; only what outlives it is released here.
    cancel_retry();
    // The network monitor is shared by the whole process and would go on calling with a pointer to
    // this destroyed view.
    if (network_handler_) g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
}

// May be called again while the panel is up: the text and the timer are then renewed, but the
// focus stays where the user put it.
void PageErrorView::show(PageFailure failure, const std::string& uri) {
    if (!window_.webview) return;
    failure_ = failure;
    // A failure reported without an address keeps the earlier one, so that retry() still has
    // something to load.
    if (!uri.empty()) failed_uri_ = uri;
    gtk_label_set_text(message_, message_for(failure));
    if (!gtk_widget_get_visible(panel_)) {
        gtk_widget_hide(GTK_WIDGET(window_.webview));
        // Must come before show_all, which skips a widget that has this flag set.
        gtk_widget_set_no_show_all(panel_, FALSE);
        gtk_widget_show_all(panel_);
        gtk_widget_grab_focus(retry_button_);
    }
    cancel_retry();
    // A crashing page is only reloaded when the user asks.
    if (failure != PageFailure::Crashed) schedule_retry();
}

// Drops the pending retry and starts the delays afresh, so the next failure does not inherit the
// long waits of this one. The failed address is kept.
void PageErrorView::hide() {
    failure_ = PageFailure::None;
    cancel_retry();
    schedule_.reset();
    gtk_widget_hide(panel_);
    if (window_.webview) {
        gtk_widget_show(GTK_WIDGET(window_.webview));
        gtk_widget_grab_focus(GTK_WIDGET(window_.webview));
    }
}

void PageErrorView::on_load_committed() {
    if (showing()) hide();
}

// A network that comes back is a reason to try at once and to begin the delays anew. After a crash
// it changes nothing, since the network was not the cause.
void PageErrorView::on_network_changed(bool available) {
    if (!available || !showing() || failure_ == PageFailure::Crashed) return;
    schedule_.reset();
    retry();
}

void PageErrorView::retry() {
    if (!window_.webview || failed_uri_.empty()) return;
    // When the button or the network gets here ahead of the timer, the timer would otherwise load
    // the page a second time.
    cancel_retry();
    // Only the button leads here after a crash, as show() sets no timer and network changes are
    // ignored. The user's request gives the page a fresh allowance of automatic reloads.
    if (failure_ == PageFailure::Crashed) window_.crashes.reset();
    webkit_web_view_load_uri(window_.webview, failed_uri_.c_str());
}

// Expects no timer to be pending: overwriting its id would leave it running beyond the reach of
// cancel_retry(). The timer holds a bare pointer to this view, which is why the destructor cancels
// it.
void PageErrorView::schedule_retry() {
    retry_source_ = g_timeout_add_seconds(
        static_cast<guint>(schedule_.next_delay().count()),
        [](gpointer data) -> gboolean {
            auto* self = static_cast<PageErrorView*>(data);
            // The source ends with this callback. Clearing the id first keeps a later
            // cancel_retry() from removing a source that no longer exists, even when retry()
            // returns early.
            self->retry_source_ = 0;
            self->retry();
            return G_SOURCE_REMOVE;
        },
        this);
}

void PageErrorView::cancel_retry() {
    if (retry_source_) g_source_remove(retry_source_);
    retry_source_ = 0;
}

}  // namespace shell
