// The main frame's supervisor on the web view, and the view it shows: the web
// view's load signals and answers, the content checks, the retry timer, the
// network monitor, the crash limit.
#include "shell/recovery/gtk/page_error_view.h"

#include <memory>

#include "config/embedded_resources.h"
#include "shell/bridge/gtk/script_world.h"
#include "shell/page/gtk/main_response.h"
#include "shell/page/service_origins.h"
#include "shell/window/gtk/window_environment.h"
#include "util/guarded.h"
#include "util/owned.h"

namespace shell {
namespace {

// The service's own name, as its users know it: never translated.
constexpr const char* kServiceName = "Plexo";

constexpr const char* kContentHandler = "casementContent";

std::string uri_of(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

// ---- glue: web view and widget signals to the supervisor and the view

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
        failure = classify_unshown_response(*unshown, error_view->supervisor().page_shown());
    error_view->supervisor().failed(failure, uri ? uri : "");
    return TRUE;  // never the engine's own error page
}

gboolean on_tls_failed(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                       ShellWindow* w) {
    // No exception is ever added for the certificate: the load stays failed.
    if (PageErrorView* error_view = error_view_of(w))
        error_view->supervisor().failed(PageFailure::NotSecure, uri ? uri : "");
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ShellWindow* w) {
    PageErrorView* error_view = error_view_of(w);
    if (!error_view) return;
    MainFrameSupervisor& supervisor = error_view->supervisor();
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // A note left by an earlier load is not this one's.
            take_unshown_main_response(view);
            supervisor.load_started(uri_of(view));
            break;
        case WEBKIT_LOAD_COMMITTED:
            error_view->document_changed();
            supervisor.committed(uri_of(view));
            break;
        case WEBKIT_LOAD_FINISHED: supervisor.finished(); break;
        case WEBKIT_LOAD_REDIRECTED: break;
    }
}

// Only watches: the downloads and the engine decide.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, ShellWindow* w) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    PageErrorView* error_view = error_view_of(w);
    if (!error_view || !webkit_response_policy_decision_is_main_frame_main_resource(response))
        return FALSE;
    const MainResponse facts = main_response_of(webkit_response_policy_decision_get_response(response));
    error_view->supervisor().answered({facts.status, parse_retry_after(facts.retry_after)});
    return FALSE;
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

void on_content_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                        PageErrorView* view) {
    util::run_guarded("a document's content", [&] {
        if (!result) return;
        JSCValue* message = webkit_javascript_result_get_js_value(result);
        if (auto has_content = bool_member(message, "hasContent"))
            view->on_content_reported(string_member(message, "url"), *has_content);
    });
}

}  // namespace

PageErrorView::PageErrorView(ShellWindow& window, GtkBox* box, std::string service_address)
    : window_(window),
      widgets_(window, box),
      service_address_(std::move(service_address)),
      service_origins_(service_origins(window.env ? window.env->record.frontend_location
                                                  : std::optional<config::Url>())),
      supervisor_(*this, util::steady_clock(),
                  load_bound_from_environment(), service_origins_) {
    g_signal_connect(widgets_.retry_button(), "clicked", G_CALLBACK(on_retry_clicked), this);
    g_signal_connect(widgets_.back_button(), "clicked", G_CALLBACK(on_back_clicked), this);

    WebKitWebView* view = window.webview;
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &window);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    network_connection_ = util::SignalConnection(
        monitor, g_signal_connect(monitor, "network-changed", G_CALLBACK(shell::on_network_changed), this));
    watch_content(view);
}

// The top document's relay in the shell's world says whether it has content.
// Without it every document is taken for one with content, as the view never
// covers a page on a guess.
void PageErrorView::watch_content(WebKitWebView* view) {
    auto relay = config::embedded_script("content_relay.js");
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    if (!relay || !manager ||
        !webkit_user_content_manager_register_script_message_handler_in_world(
            manager, kContentHandler, kShellWorld))
        return;
    content_connection_ = util::SignalConnection(
        manager, g_signal_connect(manager, "script-message-received::casementContent",
                                  G_CALLBACK(on_content_message), this));
    add_document_script(manager, *relay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, ScriptWorld::Shell);
}

// The widgets went with the window; the timers and the handlers on the
// process-wide monitor and on the content manager (which may outlive the web
// view) go with their holders.
PageErrorView::~PageErrorView() = default;

void PageErrorView::show(PageFailure failure, const std::string& uri, bool retry_by_itself,
                         std::chrono::seconds at_least) {
    if (!window_.webview) return;
    failure_ = failure;
    if (!uri.empty()) failed_uri_ = uri;
    retries_by_itself_ = retry_by_itself;
    cancel_retry();
    if (retry_by_itself) schedule_retry(at_least);
    // A try that failed at once still shows for a moment, or Retry would
    // seem to do nothing; the next try keeps its time.
    const auto shown_for = std::chrono::steady_clock::now() - try_started_;
    if (widgets_.trying() && shown_for < kShortestTry) {
        held_ = util::OwnedSource::timeout(
            std::chrono::duration_cast<std::chrono::milliseconds>(kShortestTry - shown_for), [this] {
                present();
                return false;
            });
        return;
    }
    present();
}

void PageErrorView::present() {
    held_.reset();
    const FailureText text =
        failure_text(failure_, failed_site(failed_uri_, service_origins_), kServiceName);
    widgets_.say(text, text.offers_way_back && !service_address_.empty());
    widgets_.reveal();
}

void PageErrorView::hide() {
    failure_ = PageFailure::None;
    held_.reset();
    cancel_retry();
    schedule_.reset();
    widgets_.conceal();
}

void PageErrorView::stop_loading() {
    if (window_.webview) webkit_web_view_stop_loading(window_.webview);
}

// Never by evaluating a script: that would give the page a user's
// activation, as if the user had clicked it. A document that has not said
// (a busy page) gets no answer until it does.
void PageErrorView::check_content(unsigned ticket) {
    if (!window_.webview) return;
    const bool scripts_run =
        webkit_settings_get_enable_javascript(webkit_web_view_get_settings(window_.webview));
    if (!content_connection_ || !scripts_run) {
        supervisor_.content_checked(ticket, true);
        return;
    }
    if (content_) {
        supervisor_.content_checked(ticket, *content_);
        return;
    }
    waiting_ticket_ = ticket;
}

void PageErrorView::document_changed() {
    content_.reset();
    waiting_ticket_.reset();
}

void PageErrorView::on_content_reported(const std::string& url, bool has_content) {
    // A document that the view no longer shows speaks for nothing.
    if (!window_.webview || url != uri_of(window_.webview)) return;
    content_ = has_content;
    if (!waiting_ticket_) return;
    const unsigned ticket = *waiting_ticket_;
    waiting_ticket_.reset();
    supervisor_.content_checked(ticket, has_content);
}

void PageErrorView::wake_at(MainFrameSupervisor::TimePoint when) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        when - util::steady_clock().now());
    wake_ = util::OwnedSource::timeout(std::max(wait, std::chrono::milliseconds(0)), [this] {
        supervisor_.wake();
        return false;
    });
}

void PageErrorView::on_network_changed(bool available) {
    if (!available || !showing() || !retries_by_itself_) return;
    schedule_.reset();
    retry();
}

ErrorViewHolder PageErrorView::create(ShellWindow& window, GtkBox* box,
                                      std::string service_address) {
    return std::make_unique<PageErrorView>(window, box, std::move(service_address));
}

void PageErrorView::on_web_process_ended() {
    document_changed();
    supervisor_.process_ended();  // the page went with its process
    if (!window_.webview) return;
    if (crashes_.should_reload(CrashLimiter::Clock::now())) {
        webkit_web_view_reload(window_.webview);
        return;
    }
    supervisor_.failed(PageFailure::Crashed, uri_of(window_.webview));
}

void PageErrorView::retry() {
    if (!window_.webview || failed_uri_.empty()) return;
    if (failure_ == PageFailure::Crashed) crashes_.reset();
    start_try(failed_uri_);
}

// The other site is left for good: its address is no longer tried, and the
// service's first address is what a failure from here on retries.
void PageErrorView::back_to_service() {
    if (!window_.webview || service_address_.empty()) return;
    schedule_.reset();
    failed_uri_ = service_address_;
    if (failure_ == PageFailure::Crashed) crashes_.reset();
    start_try(service_address_);
}

void PageErrorView::start_try(const std::string& uri) {
    cancel_retry();
    held_.reset();
    if (showing()) {
        try_started_ = std::chrono::steady_clock::now();
        widgets_.set_trying(true);
    }
    webkit_web_view_load_uri(window_.webview, uri.c_str());
}

// The schedule has the last word: a try it no longer has due is not made.
void PageErrorView::schedule_retry(std::chrono::seconds at_least) {
    const auto delay = std::max(schedule_.next_delay(), at_least);
    retry_ = util::OwnedSource::timeout_seconds(static_cast<unsigned>(delay.count()), [this] {
        if (schedule_.due()) retry();
        return false;
    });
}

void PageErrorView::cancel_retry() { retry_.reset(); }

}  // namespace shell
