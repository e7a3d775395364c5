// When the error view shows, and when it tries the page again: the web
// view's load signals, the retry timer, the network monitor, the crash limit.
#include "shell/recovery/gtk/page_error_view.h"

#include <memory>

#include "shell/page/gtk/main_response.h"
#include "shell/page/service_origins.h"
#include "shell/window/gtk/window_environment.h"

namespace shell {
namespace {

// The service's own name, as its users know it: never translated.
constexpr const char* kServiceName = "Plexo";

// ---- glue: web view and widget signals to the view

// The window's error view: its stand-in, which only create() below makes.
PageErrorView* error_view_of(ShellWindow* w) { return static_cast<PageErrorView*>(w->error_view.get()); }

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error,
                        ShellWindow* w) {
    PageErrorView* error_view = error_view_of(w);
    if (!error_view) return FALSE;
    PageFailure failure =
        classify_load_error(error ? g_quark_to_string(error->domain) : "", error ? error->code : 0);
    // A response that the view did not show ended the load: a proxy that
    // refused, or an answer that is not a page and not an accepted download.
    if (auto unshown = take_unshown_main_response(view);
        unshown && g_error_matches(error, WEBKIT_POLICY_ERROR,
                                   WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        failure = classify_unshown_response(*unshown, error_view->page_shown());
    if (failure != PageFailure::None) error_view->show(failure, uri ? uri : "");
    return TRUE;  // never the engine's own error page
}

gboolean on_tls_failed(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                       ShellWindow* w) {
    // No exception is ever added for the certificate: the load stays failed.
    if (PageErrorView* error_view = error_view_of(w))
        error_view->show(PageFailure::NotSecure, uri ? uri : "");
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ShellWindow* w) {
    // A note left by an earlier load is not this one's.
    if (event == WEBKIT_LOAD_STARTED) take_unshown_main_response(view);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (PageErrorView* error_view = error_view_of(w)) error_view->on_load_committed();
}

// A web process that ends is reloaded, unless it keeps ending.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               ShellWindow* w) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (PageErrorView* error_view = error_view_of(w)) error_view->on_web_process_ended();
}

void on_network_changed(GNetworkMonitor*, gboolean available, PageErrorView* view) {
    view->on_network_changed(available);
}

void on_retry_clicked(GtkButton*, PageErrorView* view) { view->retry(); }
void on_back_clicked(GtkButton*, PageErrorView* view) { view->back_to_service(); }

}  // namespace

PageErrorView::PageErrorView(ShellWindow& window, GtkBox* box, std::string service_address)
    : window_(window),
      widgets_(window, box),
      service_address_(std::move(service_address)),
      service_origins_(service_origins(window.env ? window.env->record.frontend_location
                                                  : std::optional<config::Url>())) {
    g_signal_connect(widgets_.retry_button(), "clicked", G_CALLBACK(on_retry_clicked), this);
    g_signal_connect(widgets_.back_button(), "clicked", G_CALLBACK(on_back_clicked), this);

    WebKitWebView* view = window.webview;
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &window);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(shell::on_network_changed), this);
}

PageErrorView::~PageErrorView() {
    // The widgets went with the window, and the retry timer goes with its
    // holder; only the handler on the process-wide monitor is left.
    if (network_handler_) g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
}

void PageErrorView::show(PageFailure failure, const std::string& uri) {
    if (!window_.webview) return;
    failure_ = failure;
    if (!uri.empty()) failed_uri_ = uri;
    const FailureText text =
        failure_text(failure, failed_site(failed_uri_, service_origins_), kServiceName);
    widgets_.say(text, text.offers_way_back && !service_address_.empty());
    widgets_.reveal();
    cancel_retry();
    // A crashing page is only reloaded when the user asks.
    if (failure != PageFailure::Crashed) schedule_retry();
}

void PageErrorView::hide() {
    failure_ = PageFailure::None;
    cancel_retry();
    schedule_.reset();
    widgets_.conceal();
}

void PageErrorView::on_load_committed() {
    committed_ = true;
    if (showing()) hide();
}

void PageErrorView::on_network_changed(bool available) {
    if (!available || !showing() || failure_ == PageFailure::Crashed) return;
    schedule_.reset();
    retry();
}

ErrorViewHolder PageErrorView::create(ShellWindow& window, GtkBox* box,
                                      std::string service_address) {
    return std::make_unique<PageErrorView>(window, box, std::move(service_address));
}

void PageErrorView::on_web_process_ended() {
    committed_ = false;  // the page went with its process
    if (!window_.webview) return;
    if (crashes_.should_reload(CrashLimiter::Clock::now())) {
        webkit_web_view_reload(window_.webview);
        return;
    }
    const char* uri = webkit_web_view_get_uri(window_.webview);
    show(PageFailure::Crashed, uri ? uri : "");
}

void PageErrorView::retry() {
    if (!window_.webview || failed_uri_.empty()) return;
    cancel_retry();
    if (failure_ == PageFailure::Crashed) crashes_.reset();
    webkit_web_view_load_uri(window_.webview, failed_uri_.c_str());
}

// The other site is left for good: its address is no longer tried, and the
// service's first address is what a failure from here on retries.
void PageErrorView::back_to_service() {
    if (!window_.webview || service_address_.empty()) return;
    cancel_retry();
    schedule_.reset();
    failed_uri_ = service_address_;
    if (failure_ == PageFailure::Crashed) crashes_.reset();
    webkit_web_view_load_uri(window_.webview, service_address_.c_str());
}

// The schedule has the last word: a try it no longer has due is not made.
void PageErrorView::schedule_retry() {
    retry_ = util::OwnedSource::timeout_seconds(static_cast<unsigned>(schedule_.next_delay().count()),
                                                [this] {
                                                    if (schedule_.due()) retry();
                                                    return false;
                                                });
}

void PageErrorView::cancel_retry() { retry_.reset(); }

}  // namespace shell
