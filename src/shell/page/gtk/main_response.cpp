/*
 * Reduces a WebKit response to plain facts, and keeps such facts on the web view under one key
 * until they are taken, once.
 */
#include "shell/page/gtk/main_response.h"

#include <memory>

#include "util/glib_holders.h"

namespace shell {
namespace {
constexpr const char* kNoteKey = "casement-unshown-main-response";
}

MainResponse main_response_of(WebKitURIResponse* response) {
    MainResponse facts;
    // The defaults stand for a null response: status 0 and has_headers true, so
    // answered_by_proxy() says no.
    if (!response) return facts;
    const char* uri = webkit_uri_response_get_uri(response);
    facts.uri = uri ? uri : "";
    facts.status = webkit_uri_response_get_status_code(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    facts.has_headers = false;
    if (headers) {
        SoupMessageHeadersIter iter;
        soup_message_headers_iter_init(&iter, headers);
        const char* name = nullptr;
        const char* value = nullptr;
        // One step is enough, as it succeeds only if there is a header; an empty table counts like
        // a missing one.
        facts.has_headers = soup_message_headers_iter_next(&iter, &name, &value) != FALSE;
        const char* retry_after = soup_message_headers_get_one(headers, "Retry-After");
        facts.retry_after = retry_after ? retry_after : "";
    }
    return facts;
}

void note_unshown_main_response(WebKitWebView* view, MainResponse response) {
    util::attach_data(view, kNoteKey, std::make_unique<MainResponse>(std::move(response)));
}

std::optional<MainResponse> take_unshown_main_response(WebKitWebView* view) {
    auto* note = static_cast<MainResponse*>(g_object_get_data(G_OBJECT(view), kNoteKey));
    if (!note) return std::nullopt;
    // Moved out first, because clearing the key destroys the object that `note` points to.
    MainResponse taken = std::move(*note);
    g_object_set_data(G_OBJECT(view), kNoteKey, nullptr);  // frees the note
    return taken;
}

}  // namespace shell
