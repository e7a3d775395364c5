/*
 * Splits an origin string into URL components once, then tests URLs by matching each component on
 * its own with wildcard_match. build cuts from the outside in: scheme, fragment, query and path,
 * then user info and port, until the host is left. Because components are matched separately, a
 * "*" in the host cannot run on into the port or path.
 */
#include "config/origin_pattern.h"

#include <glib.h>

#include <algorithm>

namespace config {
namespace {

// A letter first, then letters, digits, "+", "-" or ".": "h2" passes, "2h" and "" do not. The
// g_ascii tests do not depend on the locale.
bool valid_scheme(std::string_view scheme) {
    if (scheme.empty() || !g_ascii_isalpha(scheme[0])) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return g_ascii_isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

// Characters that carry URL Pattern syntax we do not implement.
bool has_unsupported_syntax(std::string_view component) {
    // Refusing these characters keeps a pattern such as "/item/:id" from being taken as literal
    // text.
    return component.find_first_of(":(){}+?\\") != std::string_view::npos;
}

}  // namespace

// Keeps one point to go back to: star is the last "*" met and resume is where its run ends in the
// text. Earlier stars need no second look, so there is no recursion.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, or a "*" in the text would use up the pattern's
        // star as a plain character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            // Lengthens the star's run by one character and retries. With "a*bc" on "abbc", "c"
            // fails against the second "b", the run grows to "b", and "bc" then matches.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Leftover stars match nothing at all, but other leftovers fail: "ab*" matches "ab", "abc"
    // does not.
    return p == pattern.size();
}

util::Result<OriginPattern> OriginPattern::build(std::string_view origin) {
    auto invalid = [&](const std::string& why) {
        return util::Error{"invalid origin pattern \"" + std::string(origin) + "\": " + why};
    };
    OriginPattern pattern;
    pattern.source_ = std::string(origin);

    size_t separator = origin.find("://");
    if (separator == std::string_view::npos) return invalid("expected scheme://host");
    std::string_view scheme = origin.substr(0, separator);
    if (!valid_scheme(scheme) && scheme != "*") return invalid("bad scheme");
    pattern.protocol_ = ascii_lower(scheme);

    std::string_view rest = origin.substr(separator + 3);
    // The fragment is cut off first because a "?" behind "#" belongs to it: "/a#b?c" has the hash
    // "b?c" and no search. The query goes before the path for the same reason, as it may contain
    // "/".
    size_t hash_at = rest.find('#');
    if (hash_at != std::string_view::npos) {
        pattern.hash_ = std::string(rest.substr(hash_at + 1));
        rest = rest.substr(0, hash_at);
    }
    size_t search_at = rest.find('?');
    if (search_at != std::string_view::npos) {
        pattern.search_ = std::string(rest.substr(search_at + 1));
        rest = rest.substr(0, search_at);
    }
    size_t path_at = rest.find('/');
    std::string_view authority = rest.substr(0, path_at);
    if (path_at != std::string_view::npos) pattern.pathname_ = std::string(rest.substr(path_at));

    // The last "@" ends the user info, so "a@b@host" gives the user name "a@b".
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        size_t colon = userinfo.find(':');
        pattern.username_ = std::string(userinfo.substr(0, colon));
        // "user@host" accepts any password, while "user:@host" accepts only an empty one.
        pattern.password_ =
            colon == std::string_view::npos ? "*" : std::string(userinfo.substr(colon + 1));
    }
    std::string_view host = authority;
    if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        std::string_view port = authority.substr(colon + 1);
        // The length and digit tests come first so that std::stoi cannot throw: 65535 passes,
        // 65536 and 123456 do not.
        if (port != "*" && (port.empty() || port.size() > 5 ||
                            port.find_first_not_of("0123456789") != std::string_view::npos ||
                            std::stoi(std::string(port)) > 65535))
            return invalid("bad port");
        // A default port is written as "" once canonicalised.
        if (port != "*" && std::stoi(std::string(port)) == default_port(scheme).value_or(-1))
            port = "";
        // An empty port matches only an empty port text; "*" matches any port.
        pattern.port_ = std::string(port);
    }
    // The host name check is for literal hosts; "*.example.com" goes straight to the syntax test.
    if (host != "*" && host.find('*') == std::string_view::npos && !is_valid_host_name(host))
        return invalid("bad host");
    if (has_unsupported_syntax(host) || has_unsupported_syntax(pattern.pathname_) ||
        has_unsupported_syntax(pattern.search_) || has_unsupported_syntax(pattern.hash_))
        return invalid("unsupported pattern syntax");
    pattern.hostname_ = ascii_lower(host);

    if (pattern.search_.empty()) pattern.search_ = "*";
    if (pattern.hash_.empty()) pattern.hash_ = "*";
    if (pattern.pathname_.empty() || pattern.pathname_ == "/") pattern.pathname_ = "*";
    return pattern;
}

// A missing query or fragment counts as "", which "*" accepts too.
bool OriginPattern::matches(const Url& url) const {
    return wildcard_match(protocol_, url.scheme) && wildcard_match(username_, url.username) &&
           wildcard_match(password_, url.password) && wildcard_match(hostname_, url.host) &&
           wildcard_match(port_, url.port_text()) && wildcard_match(pathname_, url.path) &&
           wildcard_match(search_, url.query.value_or("")) &&
           wildcard_match(hash_, url.fragment.value_or(""));
}

}  // namespace config
