// Who started a download: the view's navigations and responses, and the verdict.
#include "shell/downloads/gtk/download_initiator.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shell/downloads/gtk/download_job.h"
#include "shell/downloads/gtk/downloads.h"
#include "shell/page/gtk/main_response.h"
#include "util/glib_holders.h"
#include "util/non_copyable.h"

namespace shell {
namespace {

constexpr const char* kViewFactsKey = "casement-download-facts";

// What a view's navigations told about the downloads they may start: the
// latest navigation to an address and the latest response from it. Owned by
// the view.
struct ViewFacts : util::NonCopyable {
    static constexpr size_t kKept = 64;
    std::vector<std::string> service_origins;
    // The window's record of its committed top-level document; null once the
    // window has gone (see watch_download_requests).
    const CommittedDocument* document = nullptr;
    struct Navigation {
        std::string uri;
        bool user_gesture;
    };
    struct Response {
        std::string uri;
        bool top_level;
    };
    std::deque<Navigation> navigations;
    std::deque<Response> responses;

    explicit ViewFacts(std::vector<std::string> origins) : service_origins(std::move(origins)) {}

    std::string committed() const { return document ? document->url() : std::string(); }
    template <typename T>
    static void keep(std::deque<T>& list, T item) {
        list.push_back(std::move(item));
        if (list.size() > kKept) list.pop_front();
    }
    bool user_gesture_for(const std::string& uri) const {
        for (auto it = navigations.rbegin(); it != navigations.rend(); ++it)
            if (it->uri == uri) return it->user_gesture;
        return false;
    }
    std::optional<bool> take_response(const std::string& uri) {
        for (auto it = responses.rbegin(); it != responses.rend(); ++it) {
            if (it->uri != uri) continue;
            const bool top_level = it->top_level;
            responses.erase(std::next(it).base());
            return top_level;
        }
        return std::nullopt;
    }
};

ViewFacts* facts_of(WebKitWebView* view) {
    return static_cast<ViewFacts*>(g_object_get_data(G_OBJECT(view), kViewFactsKey));
}

// What a request says of the document that started it (see DownloadStart).
void read_initiator(WebKitURIRequest* request, DownloadStart& start) {
    SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    if (!headers) return;
    const char* referer = soup_message_headers_get_one(headers, "Referer");
    const char* fetch_site = soup_message_headers_get_one(headers, "Sec-Fetch-Site");
    start.referer = referer ? referer : "";
    start.fetch_site = fetch_site ? fetch_site : "";
}

// What the engine does with a response that it is not told otherwise: an
// attachment, or a type that the view cannot show, is saved.
bool becomes_download(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    char* disposition = nullptr;
    if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr))
        return false;
    util::GCharPtr held(disposition);
    return g_ascii_strcasecmp(disposition, "attachment") == 0;
}

// Navigations are only watched here: the view's own handlers decide them. A
// response that would become a download that its document may not start is
// refused here.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, ShellWindow* window) {
    ViewFacts* facts = facts_of(view);
    if (!facts) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        ViewFacts::keep(facts->navigations,
                        {uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE});
        return FALSE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const bool main_frame = webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
    // A proxy's refusal is no file of anyone's: the load failed.
    if (main_frame) {
        MainResponse response =
            main_response_of(webkit_response_policy_decision_get_response(response_decision));
        if (answered_by_proxy(response)) {
            note_unshown_main_response(view, std::move(response));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    if (!becomes_download(response_decision)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    DownloadStart start;
    start.via = main_frame ? DownloadStart::Via::TopLevelNavigation : DownloadStart::Via::FrameNavigation;
    start.url = uri ? uri : "";
    start.top_document = window->document.url();
    start.user_gesture = facts->user_gesture_for(start.url);
    read_initiator(request, start);
    const DownloadStartVerdict verdict = judge_download_start(start, facts->service_origins);
    if (!verdict.allowed) {
        // Refused before it becomes a download: the engine drops the
        // response, and its connection, at once. With nothing committed no
        // page asked for it: it is the window's own load, which failed.
        if (main_frame)
            note_unshown_main_response(
                view, main_response_of(webkit_response_policy_decision_get_response(response_decision)));
        auto downloads = ContextDownloads::of(webkit_web_view_get_context(view));
        if (downloads && !(main_frame && start.top_document.empty()))
            downloads->tell_blocked(verdict.site, DownloadBlock::NotAskedFor);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    ViewFacts::keep(facts->responses, {start.url, main_frame});
    return FALSE;
}

}  // namespace

void watch_download_requests(ShellWindow& window, std::vector<std::string> service_origins) {
    ViewFacts* facts = util::attach_data(window.webview, kViewFactsKey,
                                         std::make_unique<ViewFacts>(std::move(service_origins)));
    facts->document = &window.document;
    // The handler has the ShellWindow as its data, so the ShellWindow's end
    // disconnects it; the facts lose their way to its document with it (the
    // view's end, which frees the facts, ends the handler first).
    GClosure* handler = g_cclosure_new(G_CALLBACK(on_decide_policy), &window, nullptr);
    g_closure_add_invalidate_notifier(handler, facts, [](gpointer data, GClosure*) {
        static_cast<ViewFacts*>(data)->document = nullptr;
    });
    g_signal_connect_closure(window.webview, "decide-policy", handler, FALSE);
}

DownloadStartVerdict judge_started_download(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    WebKitURIRequest* request = webkit_download_get_request(download);
    DownloadStart start;
    start.url = request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    if (!view) return judge_download_start(start, {});
    // A view that is not watched is not one of ours: nothing to vouch for it.
    ViewFacts* facts = facts_of(view);
    if (!facts) return {false, false, ""};
    const std::optional<bool> top_level = facts->take_response(start.url);
    start.via = !top_level ? DownloadStart::Via::Direct
                : *top_level ? DownloadStart::Via::TopLevelNavigation
                             : DownloadStart::Via::FrameNavigation;
    start.top_document = facts->committed();
    start.user_gesture = facts->user_gesture_for(start.url);
    read_initiator(request, start);
    return judge_download_start(start, facts->service_origins);
}

}  // namespace shell
