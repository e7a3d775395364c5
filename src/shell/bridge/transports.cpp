/*
 * Carries page requests from WebKit to the RequestHandler and the answers back, over two routes. A
 * scheme request has its body read into memory, becomes a CommandRequest and ends with a web
 * response; a script message is parsed from JSON and ends through its reply object. Both routes
 * take the labels and the page URL from the native side and wrap the WebKit reply in a Responder
 * that holds a reference to it. When the handler returns false, the route itself sends the reply
 * that means "no answer".
 */
#include "shell/bridge/transports.h"

#include <jsc/jsc.h>
#include <libsoup/soup.h>

#include <cstring>
#include <string_view>

#include "shell/bridge/message_request.h"
#include "shell/bridge/scheme_request.h"
#include "shell/first_url.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

// The signal detail in attach_message_handler() spells the same name; the two must change
// together, or messages reach no handler.
constexpr const char* kMessageHandler = "casementIpc";
constexpr guint kStatusNoAnswer = 202;
// Has neither "ok" nor "value", so the page can tell it from the text of answer_body().
constexpr const char* kNoAnswerReply = R"({"none":true})";

// A null header set and an absent header both read as "", so callers need no null checks.
std::string header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

void finish_scheme_request(WebKitURISchemeRequest* request, guint status, const std::string& body) {
    // g_bytes_new copies the text and the stream takes its own reference, so `body` need not
    // outlive this call and the local reference can go at once.
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    auto stream = util::GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response = util::GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Pages of any origin fetch this scheme; without this the fetch fails.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Always status 200, the kind in the body: an error status would make the
// engine log every refusal to the page's console.
std::string answer_body(Answer answer) {
    // The list becomes a JSON object, not an array, because each inner pair starts with a string:
    // a true value gives {"ok":true,"value":true}.
    return Json{{"ok", answer.ok}, {"value", std::move(answer.value)}}.dump();
}

// What one scheme request needs between the reading of its body and its dispatch. The two holders
// keep their objects alive; `transports` is borrowed.
struct PendingSchemeRequest {
    util::GObjectPtr<WebKitURISchemeRequest> request;
    util::GObjectPtr<GOutputStream> body;
    Transports* transports;
};

void dispatch_scheme_request(PendingSchemeRequest& pending) {
    WebKitURISchemeRequest* request = pending.request.get();
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);

    CommandRequest command;
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view query;
    if (const char* mark = uri ? std::strchr(uri, '?') : nullptr) {
        query = mark + 1;
        query = query.substr(0, query.find('#'));
    }
    read_scheme_address(path ? path : "", query, command);
    // The page URL and the label come from the web view, not from what the page sent; without a
    // view both are empty.
    const char* page = view ? webkit_web_view_get_uri(view) : nullptr;
    command.page_url = page ? page : "";
    command.webview_label = view ? pending.transports->label_of(view) : "";
    // label_of() finds the label of the window that holds the view, so one label serves for both.
    command.window_label = command.webview_label;
    command.invoke_key = header(headers, "Casement-Invoke-Key");

    auto* memory = G_MEMORY_OUTPUT_STREAM(pending.body.get());
    const auto* data = static_cast<const uint8_t*>(g_memory_output_stream_get_data(memory));
    // This is the count of bytes written, not the buffer's capacity, so the unused tail of a grown
    // buffer stays out of the payload.
    const size_t size = g_memory_output_stream_get_data_size(memory);
    std::string payload_error;
    // A prefix test, so parameters may follow the type.
    if (header(headers, "Content-Type").starts_with("application/octet-stream")) {
        command.payload = std::vector<uint8_t>(data, data + size);
    } else {
        // The last argument turns exceptions off: bad JSON, an empty body included, comes back as
        // a discarded value.
        Json parsed = Json::parse(data, data + size, nullptr, false);
        if (parsed.is_discarded())
            payload_error = "invalid JSON in the request payload";
        else
            command.payload = std::move(parsed);
    }

    // The lambda holds its own reference to the request, so the answer may come after this
    // function and its caller have returned.
    auto keep = pending.request;
    auto responder = std::make_shared<Responder>([keep](Answer answer) {
        finish_scheme_request(keep.get(), 200, answer_body(std::move(answer)));
    });
    RequestHandler& handler = pending.transports->handler();
    if (!payload_error.empty()) {
        // The key is checked before anything is answered.
        if (!handler.check_invoke_key(command.invoke_key)) {
            responder->drop();
            finish_scheme_request(keep.get(), kStatusNoAnswer, "");
            return;
        }
        responder->answer(Answer::failure(payload_error));
        return;
    }
    // False means the request was dropped unanswered. It still has to be finished here, or the
    // page's fetch would stay pending.
    if (!handler.handle_command_request(std::move(command), responder))
        finish_scheme_request(keep.get(), kStatusNoAnswer, "");
}

void on_request_scheme(WebKitURISchemeRequest* request, gpointer data) {
    auto* transports = static_cast<Transports*>(data);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // Other methods are turned away before the key or the body is looked at.
    if (!method || g_strcmp0(method, "POST") != 0) {
        finish_scheme_request(request, 405, Json("command requests must be POST").dump());
        return;
    }
    // The request is borrowed from WebKit, so ref() adds a reference; the new stream already comes
    // with one, which adopt() takes over.
    PendingSchemeRequest pending{util::GObjectPtr<WebKitURISchemeRequest>::ref(request),
                                 util::GObjectPtr<GOutputStream>::adopt(
                                     g_memory_output_stream_new_resizable()),
                                 transports};
    // The stream comes with a reference that is released below. Null means no body and leaves the
    // buffer empty.
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    // The body is already in this process (WebKit hands it over with the
    // request), so it is read at once: an asynchronous read would cost every
    // request extra trips round the main loop.
    if (body) {
        util::GErrorSlot error;
        // The splice closes both streams, but the memory stream's data stays readable afterwards,
        // which dispatch_scheme_request() relies on.
        const gssize read = g_output_stream_splice(
            pending.body.get(), body,
            GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                     G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
            nullptr, error.out());
        g_object_unref(body);
        if (read < 0) {
            finish_scheme_request(request, 400, Json("unreadable request body").dump());
            return;
        }
    }
    dispatch_scheme_request(pending);
}

// The content scheme serves the asset set, which is empty in this program.
void on_content_scheme(WebKitURISchemeRequest* request, gpointer) {
    // WebKit does not take over the error, hence the free after the call.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Signal data of one content manager. The label is fixed when the handler is attached, so a
// message is tied to its window without asking the page.
struct MessageBinding {
    Transports* transports;
    std::string label;
};

// `text` must be JSON: it is parsed in `context`, so the page receives a value and not a string.
void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    auto js_value = util::GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, js_value.get());
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, MessageBinding* binding) {
    // Borrowed from `value`; a later answer needs the reference taken in held_context.
    JSCContext* context = jsc_value_get_context(value);
    util::GCharPtr json_text(jsc_value_to_json(value, 0));
    CommandRequest command;
    std::string payload_error;
    // Two failures are kept apart: a message that fails here ends without a key check, while one
    // that passes with payload_error set goes on to the key check below.
    if (!json_text || !parse_message_request(json_text.get(), command, payload_error)) {
        // Not one of our requests: there is no invoke key to check, so no answer.
        std::fputs("casement: dropped a malformed command message\n", stderr);
        reply_with(reply, context, kNoAnswerReply);
        return TRUE;
    }
    Transports* transports = binding->transports;
    command.webview_label = binding->label;
    command.window_label = binding->label;
    command.page_url = transports->page_url_of(binding->label);

    // The reply has its own ref and unref functions, so a shared_ptr with the unref as its deleter
    // holds it until the responder is gone.
    auto held_reply = std::shared_ptr<WebKitScriptMessageReply>(
        webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
    auto held_context = util::GObjectPtr<JSCContext>::ref(context);
    auto responder = std::make_shared<Responder>([held_reply, held_context](Answer answer) {
        reply_with(held_reply.get(), held_context.get(), answer_body(std::move(answer)));
    });
    RequestHandler& handler = transports->handler();
    // As on the scheme route, the key comes first, so a sender without it does not learn what was
    // wrong with the payload.
    if (!payload_error.empty()) {
        if (!handler.check_invoke_key(command.invoke_key)) {
            responder->drop();
            reply_with(reply, context, kNoAnswerReply);
            return TRUE;
        }
        responder->answer(Answer::failure(payload_error));
        return TRUE;
    }
    if (!handler.handle_command_request(std::move(command), responder))
        reply_with(reply, context, kNoAnswerReply);
    // TRUE claims the message; the reply itself may follow later through held_reply.
    return TRUE;
}

}  // namespace

// Both callbacks receive `this` as a bare pointer with no destroy function, so this object must
// outlive the context's use of the schemes.
void Transports::attach_context(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kRequestScheme, on_request_scheme, this, nullptr);
    webkit_web_context_register_uri_scheme(context, kContentScheme, on_content_scheme, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure schemes are not treated as mixed content when an HTTPS page uses them.
    webkit_security_manager_register_uri_scheme_as_secure(security, kRequestScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kContentScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kRequestScheme);
}

void Transports::attach_message_handler(WebKitWebView*, WebKitUserContentManager* manager,
                                        const std::string& label) {
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandler,
                                                                           nullptr);
    // The binding lives as long as the content manager, which the web view owns.
    g_signal_connect_data(manager, "script-message-with-reply-received::casementIpc",
                          G_CALLBACK(on_script_message), new MessageBinding{this, label},
                          [](gpointer data, GClosure*) { delete static_cast<MessageBinding*>(data); },
                          GConnectFlags(0));
}

}  // namespace shell
