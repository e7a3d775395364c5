/*
 * Turns the path and body of a scheme request into a command key and a payload; a bad body comes
 * back as error text, while an undecodable path gives an empty key.
 */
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

std::string read_scheme_key(std::string_view path) {
    // One slash goes, then the escapes: "/plugin:window%7Cclose" gives "plugin:window|close".
    if (path.starts_with('/')) path.remove_prefix(1);
    return unescaped(path);
}

std::string read_scheme_payload(std::vector<uint8_t> body, bool raw_bytes, Payload& payload) {
    // Size is tested first, so an oversized body is neither scanned nor parsed.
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
