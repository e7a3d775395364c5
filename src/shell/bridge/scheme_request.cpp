#include "shell/bridge/scheme_request.h"

#include <glib.h>

#include "shell/bridge/payload_limits.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

std::string unescaped(std::string_view text) {
    util::GCharPtr plain(g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr));
    // Escapes that decode to NUL or are malformed leave the key unknown.
    return plain ? plain.get() : "";
}

}  // namespace

void read_scheme_address(std::string_view path, std::string_view query, CommandRequest& request) {
    if (path.starts_with('/')) path.remove_prefix(1);
    request.key = unescaped(path);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const size_t eq = pair.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view name = pair.substr(0, eq);
        if (name == "callback")
            request.callback_id = unescaped(pair.substr(eq + 1));
        else if (name == "error")
            request.error_id = unescaped(pair.substr(eq + 1));
    }
}

std::string read_scheme_payload(std::vector<uint8_t> body, bool raw_bytes, Payload& payload) {
    if (body.size() > kMaxRequestBody) return kBodyTooLarge;
    if (raw_bytes) {
        payload = std::move(body);
        return "";
    }
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    if (!json_nesting_within(text, kMaxPayloadDepth)) return kNestedTooDeep;
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return "invalid JSON in the request payload";
    payload = std::move(parsed);
    return "";
}

}  // namespace shell
