#pragma once
// A parsed absolute URL, normalised the way a browser reports it for the
// schemes we meet: lower-case scheme and host, and the scheme's default port
// folded away (an explicit ":443" on https is the same URL as none).

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace config {

struct Url {
    std::string scheme;
    std::string username;
    std::string password;
    std::string host;
    std::optional<int> port;  // nullopt: the scheme's default (or none)
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // The port as URL Pattern compares it: "" for the default, else decimal.
    std::string port_text() const { return port ? std::to_string(*port) : std::string(); }
    // The host as an address writes it: an IPv6 address in brackets.
    std::string host_text() const;
    std::string serialize() const;
    // The serialised origin, as an engine sends it in an Origin header:
    // "scheme://host" with ":port" when it is not the scheme's default. An
    // address without a host (data:, about:, file:) has an opaque origin: "null".
    std::string origin() const;
    // Whether relative references can be resolved against this URL.
    bool can_be_base() const { return !host.empty() || path.starts_with("/"); }

    bool operator==(const Url&) const = default;
};

util::Result<Url> parse_url(std::string_view text);
// Resolves a relative reference against an absolute base.
util::Result<Url> resolve_url(const Url& base, std::string_view reference);
std::optional<int> default_port(std::string_view scheme);
// ASCII letters in lower case, other bytes as they are (URL schemes and hosts).
std::string ascii_lower(std::string_view text);
// A DNS host name: dot-separated labels of letters, digits and '-'.
bool is_valid_host_name(std::string_view host);

}  // namespace config
