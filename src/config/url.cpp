/*
 * Turns URL text into a Url and back, with GLib doing the parsing. parse_url and resolve_url both
 * finish in from_guri, which brings the parts to one form (lower-case scheme and host, no default
 * port, a path where one is required) so that callers can compare them field by field. serialize
 * rebuilds the text, and resolve_url relies on it to hand the base back to GLib.
 */
#include "config/url.h"

#include <glib.h>

#include <algorithm>

#include "util/glib_holders.h"
#include "util/owned.h"

namespace config {
namespace {

// The password is split from the user name, and percent escapes stay as written, so "%2F" in a
// path is not confused with "/".
constexpr GUriFlags kParseFlags =
    GUriFlags(G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS);

// Expects a lower-case scheme. These get "//" in serialize even without a host.
bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
           scheme == "ftp" || scheme == "file";
}

// Copies every part out of the GUri, so the result does not depend on its lifetime.
util::Result<Url> from_guri(GUri* uri) {
    Url url;
    url.scheme = ascii_lower(g_uri_get_scheme(uri));
    if (const char* user = g_uri_get_user(uri)) url.username = user;
    if (const char* password = g_uri_get_password(uri)) url.password = password;
    if (const char* host = g_uri_get_host(uri)) url.host = ascii_lower(host);
    // GLib ends the user part at the first '@', a browser at the last.
    if (url.host.find('@') != std::string::npos) return util::Error{"'@' in the host"};
    int port = g_uri_get_port(uri);
    if (port >= 0 && port != default_port(url.scheme).value_or(-1)) url.port = port;
    url.path = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri)) url.query = query;
    if (const char* fragment = g_uri_get_fragment(uri)) url.fragment = fragment;
    // "file:notes.txt" is the file /notes.txt, as a browser reads it.
    if (url.scheme == "file" && !url.path.starts_with('/')) url.path.insert(0, "/");
    if (is_special(url.scheme) && url.scheme != "file") {
        if (url.host.empty()) return util::Error{"empty host"};
        if (url.path.empty()) url.path = "/";
    }
    return url;
}

}  // namespace

std::optional<int> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool is_valid_host_name(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    size_t start = 0;
    // The bound includes the end of the text, so a trailing dot yields one more, empty label and
    // the name is refused: "a." fails, "a.b" passes.
    while (start <= host.size()) {
        size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        std::string_view label = host.substr(start, end - start);
        // Letters, digits and inner hyphens, 1 to 63 characters.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!g_ascii_isalnum(c) && c != '-') return false;
        start = end + 1;
    }
    return true;
}

// Independent of the locale; bytes outside ASCII pass through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return out;
}

std::string Url::host_text() const {
    // GLib gives an IPv6 literal without its brackets; no host name has a ':'.
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// Leaves out user name, password and path. Every URL without a host gives the same "null", so
// equal text there does not prove the same origin.
std::string Url::origin() const {
    if (host.empty() || scheme == "file") return "null";
    std::string out = scheme + "://" + host_text();
    if (port) out += ":" + std::to_string(*port);
    return out;
}

std::string Url::serialize() const {
    std::string out = scheme + ":";
    if (!host.empty() || is_special(scheme) || !username.empty() || !password.empty() || port) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += host_text();
        if (port) out += ":" + std::to_string(*port);
    } else if (path.starts_with("//")) {
        out += "/.";  // or the path's first segment reads back as a host
    }
    out += path;
    // Present but empty differs from absent: an empty query still writes its "?".
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

util::Result<Url> parse_url(std::string_view text) {
    // GLib needs a terminated string, which a view does not promise.
    std::string owned(text);
    util::GErrorSlot error;
    util::Owned<GUri, g_uri_unref> uri(g_uri_parse(owned.c_str(), kParseFlags, error.out()));
    if (!uri) return util::Error{error.message()};
    return from_guri(uri.get());
}

util::Result<Url> resolve_url(const Url& base, std::string_view reference) {
    std::string base_text = base.serialize();
    std::string owned(reference);
    util::GErrorSlot error;
    util::Owned<GUri, g_uri_unref> base_uri(g_uri_parse(base_text.c_str(), kParseFlags, error.out()));
    if (!base_uri) return util::Error{error.message()};
    // The error slot is used again only after the first parse succeeded and so left no error in
    // it.
    util::Owned<GUri, g_uri_unref> resolved(
        g_uri_parse_relative(base_uri.get(), owned.c_str(), kParseFlags, error.out()));
    if (!resolved) return util::Error{error.message()};
    return from_guri(resolved.get());
}

}  // namespace config
