#include "shell/bridge/gtk/transports.h"

#include <jsc/jsc.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <string_view>

#include "config/embedded_resources.h"
#include "shell/bridge/gtk/script_world.h"
#include "shell/bridge/message_request.h"
#include "shell/bridge/payload_limits.h"
#include "shell/bridge/scheme_request.h"
#include "shell/bridge/shell_schemes.h"
#include "util/boxed_callback.h"
#include "util/glib_holders.h"
#include "util/guarded.h"
#include "util/owned.h"

namespace shell {
namespace {

constexpr const char* kMessageHandler = "casementIpc";
constexpr guint kStatusNoAnswer = 202;
constexpr const char* kNoAnswerReply = R"({"none":true})";

std::string header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

// `allow_origin` is the one origin that may read the answer; "" for none.
void finish_scheme_request(WebKitURISchemeRequest* request, guint status, std::string body,
                           const std::string& allow_origin) {
    util::Boxed<std::string> text(std::move(body));
    const std::string& held = *text.get();  // the bytes own it from here
    util::GBytesPtr bytes(g_bytes_new_with_free_func(held.data(), held.size(),
                                                     util::Boxed<std::string>::destroy,
                                                     text.hand_over()));
    auto stream = util::GObjectPtr<GInputStream>::adopt(
        g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = util::GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(
        stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    if (!allow_origin.empty()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Reads the body into `payload`, but never more than one byte past the
// bound: enough to know that it is too large. WebKit hands the body over in
// memory, so the reads do not block. Returns the error text, or "".
std::string read_payload(WebKitURISchemeRequest* request, SoupMessageHeaders* headers,
                         Payload& payload) {
    std::vector<uint8_t> body;
    auto stream = util::GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    // The engine's body stream is a memory stream: its size is known without
    // reading it, so an oversized body is never copied at all.
    if (stream && G_IS_SEEKABLE(stream.get()) && g_seekable_can_seek(G_SEEKABLE(stream.get()))) {
        GSeekable* seekable = G_SEEKABLE(stream.get());
        if (g_seekable_seek(seekable, 0, G_SEEK_END, nullptr, nullptr)) {
            const goffset size = g_seekable_tell(seekable);
            if (size > static_cast<goffset>(kMaxRequestBody)) return kBodyTooLarge;
            if (!g_seekable_seek(seekable, 0, G_SEEK_SET, nullptr, nullptr))
                return "unreadable request body";
            body.reserve(static_cast<size_t>(size));
        }
    }
    uint8_t chunk[16384];
    while (stream && body.size() <= kMaxRequestBody) {
        const gssize n = g_input_stream_read(stream.get(), chunk, sizeof chunk, nullptr, nullptr);
        if (n < 0) return "unreadable request body";
        if (n == 0) break;
        body.insert(body.end(), chunk, chunk + n);
    }
    return read_scheme_payload(
        std::move(body), header(headers, "Content-Type").starts_with("application/octet-stream"),
        payload);
}

void receive_scheme_request(WebKitURISchemeRequest* request, Transports& transports) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || g_strcmp0(method, "POST") != 0) {
        finish_scheme_request(request, 405, Json("command requests must be POST").dump(), "");
        return;
    }
    // Cheap checks first, before the body is touched: the invoke key, then
    // whether the engine says the sender is the committed top-level document
    // (a frame of another origin, or a document already replaced, is not).
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const std::string origin = header(headers, "Origin");
    RequestHandler& handler = transports.handler();
    CommandRequest command;
    command.invoke_key = header(headers, "Casement-Invoke-Key");
    if (!handler.check_invoke_key(command.invoke_key)) {
        finish_scheme_request(request, kStatusNoAnswer, "", origin);
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    command.key = read_scheme_key(path ? path : "");
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const Sender sender = view ? transports.directory().sender_of(view) : Sender{};
    command.webview_label = command.window_label = sender.label;
    if (sender.document) command.page_url = sender.document->url();
    command.from_committed_document = sender.document && sender.document->sent_by(origin);

    // Only the sender may read the answer.
    auto keep = util::GObjectPtr<WebKitURISchemeRequest>::ref(request);
    auto responder = std::make_shared<Responder>([keep, origin](Answer answer) {
        finish_scheme_request(keep.get(), 200, std::move(answer).to_json(), origin);
    });
    if (command.from_committed_document) {
        // The arguments of a refused request are never read.
        if (std::string error = read_payload(request, headers, command.payload); !error.empty()) {
            responder->answer(Answer::failure(std::move(error)));
            return;
        }
    }
    (void)handler.handle_command_request(std::move(command), std::move(responder));
}

void on_request_scheme(WebKitURISchemeRequest* request, gpointer data) {
    util::run_guarded("a command request", [&] {
        const auto transports = util::Boxed<Transports::Registration>::from(data).lock();
        if (!transports) {
            finish_scheme_request(request, kStatusNoAnswer, "", "");  // the shell has gone
            return;
        }
        receive_scheme_request(request, **transports);
    });
}

// The content scheme serves the asset set, which is empty in this program.
void on_content_scheme(WebKitURISchemeRequest* request, gpointer) {
    util::GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found"));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// What a content manager's handler holds: owned by its signal connection.
struct MessageBinding {
    Transports::Registration transports;
    std::string label;
};

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    auto js_value = util::GObjectPtr<JSCValue>::adopt(jsc_value_new_from_json(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, js_value.get());
}

void receive_message(JSCValue* message, WebKitScriptMessageReply* reply,
                     const MessageBinding& binding) {
    JSCContext* context = jsc_value_get_context(message);
    const auto transports = binding.transports.lock();
    if (!transports) {
        reply_with(reply, context, kNoAnswerReply);  // the shell has gone
        return;
    }
    RequestHandler& handler = (*transports)->handler();
    CommandRequest command;
    // The key and the sender first; the body is read only after them.
    command.invoke_key = string_member(message, "key");
    if (!handler.check_invoke_key(command.invoke_key)) {
        reply_with(reply, context, kNoAnswerReply);
        return;
    }

    auto held_reply = std::shared_ptr<WebKitScriptMessageReply>(
        webkit_script_message_reply_ref(reply), webkit_script_message_reply_unref);
    auto held_context = util::GObjectPtr<JSCContext>::ref(context);
    auto responder = std::make_shared<Responder>([held_reply, held_context](Answer answer) {
        reply_with(held_reply.get(), held_context.get(), std::move(answer).to_json());
    });
    if (std::string error = read_message_request(
            (*transports)->directory().sender_named(binding.label),
            string_member(message, "origin"), [&] { return string_member(message, "body"); },
            command);
        !error.empty()) {
        responder->answer(Answer::failure(std::move(error)));
        return;
    }
    (void)handler.handle_command_request(std::move(command), std::move(responder));
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* reply, const MessageBinding* binding) {
    util::run_guarded("a command message", [&] { receive_message(message, reply, *binding); });
    return TRUE;
}

}  // namespace

void Transports::attach_context(WebKitWebContext* context) {
    util::Boxed<Registration> registration(self_);
    webkit_web_context_register_uri_scheme(context, kRequestScheme, on_request_scheme,
                                           registration.hand_over(),
                                           util::Boxed<Registration>::destroy);
    webkit_web_context_register_uri_scheme(context, kContentScheme, on_content_scheme, nullptr,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kRequestScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kContentScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kRequestScheme);
}

util::Result<void> Transports::attach_message_handler(WebKitUserContentManager* manager,
                                                      const std::string& label) {
    auto relay_source = config::embedded_script("message_relay.js");
    if (!relay_source) return relay_source.error();
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            manager, kMessageHandler, kShellWorld))
        return util::Error{"cannot register the command message handler"};
    // The binding lives as long as the content manager, which the web view owns.
    util::Boxed<MessageBinding> binding(MessageBinding{self_, label});
    g_signal_connect_data(manager, "script-message-with-reply-received::casementIpc",
                          G_CALLBACK(on_script_message), binding.hand_over(),
                          util::Boxed<MessageBinding>::destroy_closure, GConnectFlags(0));
    add_document_script(manager, *relay_source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, ScriptWorld::Shell);
    return util::success();
}

}  // namespace shell
