/*
 * Turns what the relay posted into a CommandRequest. The sender's details are recorded first, and
 * the body is asked for only when the stamped origin matches the committed document. Parsing then
 * checks size and nesting on the raw text, before any JSON tree is built.
 */
#include "shell/bridge/message_request.h"

#include <glib.h>

#include "shell/bridge/payload_limits.h"
#include "util/glib_holders.h"

namespace shell {

std::string parse_message_request(std::string_view body, CommandRequest& request) {
    if (body.size() > kMaxRequestBody) return kBodyTooLarge;
    // The envelope adds one level to the payload's own.
    if (!json_nesting_within(body, kMaxPayloadDepth + 1)) return kNestedTooDeep;
    // With exceptions off, bad JSON comes back as a discarded value.
    Json message = Json::parse(body, nullptr, false);
    if (message.is_discarded()) return "invalid JSON in the request payload";
    // A non-object such as [1] yields end() and is refused below, so the later lookups always run
    // on an object.
    auto cmd = message.is_object() ? message.find("cmd") : message.end();
    if (cmd == message.end() || !cmd->is_string()) return "malformed command request";
    request.key = std::move(cmd->get_ref<std::string&>());
    // When both members are present, bytes wins and payload is ignored.
    if (auto bytes = message.find("bytes"); bytes != message.end()) {
        if (!bytes->is_string()) return "invalid bytes payload";
        gsize length = 0;
        const std::string& encoded = bytes->get_ref<const std::string&>();
        util::GCharPtr decoded(
            reinterpret_cast<char*>(g_base64_decode(encoded.c_str(), &length)));
        const auto* data = reinterpret_cast<const uint8_t*>(decoded.get());
        // For example, "AQID" becomes the three bytes 1, 2, 3.
        request.payload = std::vector<uint8_t>(data, data + length);
    } else if (auto payload = message.find("payload"); payload != message.end()) {
        request.payload = std::move(*payload);
    } else {
        // With neither member the arguments are an empty object, not null.
        request.payload = Json::object();
    }
    return "";
}

std::string read_message_request(const Sender& sender, std::string_view origin,
                                 const std::function<std::string()>& body,
                                 CommandRequest& request) {
    if (sender.document) request.page_url = sender.document->url();
    request.from_committed_document = sender.document && sender.document->sent_by(origin);
    request.webview_label = request.window_label = sender.label;
    // The handler refuses anyone else without looking at what was sent.
    if (!request.from_committed_document) return "";
    return parse_message_request(body(), request);
}

}  // namespace shell
