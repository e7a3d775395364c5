/*
 * Decides which grants let a page run a command. classify_page_origin first reduces the page's URL
 * to local or remote; check_command_access then tests that origin and the window and web view
 * labels against the deny table and the allow table. build_allow_table makes the allow table from
 * the granted window commands, giving each key the same three grants. Both tables are looked up by
 * full command key, such as "plugin:window|close".
 */
#include "config/permission_policy.h"

#include <fnmatch.h>

namespace config {

namespace {

std::vector<std::string> granted_window_command_keys() {
    std::vector<std::string> keys;
    for (std::string_view name : granted_window_commands())
        keys.push_back("plugin:window|" + std::string(name));
    return keys;
}

}  // namespace

// Filled during static initialisation from a constexpr table, so it does not depend on the order
// in which source files are initialised; a static initialiser elsewhere that reads this vector
// would.
const std::vector<std::string> kGrantedWindowCommands = granted_window_command_keys();

// Case-sensitive. parse_url gives lower-case schemes, so the set must hold them in lower case to
// match.
bool ContentSchemes::contains(std::string_view scheme) const {
    return schemes_.find(scheme) != schemes_.end();
}

// The tests run from local to remote, and a page that meets none of the local ones is remote.
PageOrigin classify_page_origin(std::string_view page_url, const std::optional<Url>& frontend,
                                const Url& content_address, const ContentSchemes& schemes) {
    auto url = parse_url(page_url);
    // With no URL to compare, such an origin matches no remote grant and no local one, so it is
    // granted nothing.
    if (!url) return PageOrigin{OriginKind::Remote, std::nullopt};
    if (url->scheme == content_address.scheme && url->host == "localhost")
        return PageOrigin{OriginKind::Local, std::nullopt};
    const Url& base = frontend ? *frontend : content_address;
    if (base.can_be_base() && url->scheme == base.scheme && url->host == base.host &&
        url->port == base.port)
        return PageOrigin{OriginKind::Local, std::nullopt};
    if (schemes.contains(url->scheme)) return PageOrigin{OriginKind::Local, std::nullopt};
    return PageOrigin{OriginKind::Remote, std::move(url).value()};
}

// With no flags set, "*" also matches "/" and a leading dot. An fnmatch error counts as no match.
bool label_matches(const std::string& pattern, const std::string& label) {
    return fnmatch(pattern.c_str(), label.c_str(), 0) == 0;
}

namespace {

// A local grant needs no pattern; a remote one needs both its pattern and the page's URL, and
// fails if either is absent.
bool origin_matches(const Grant& grant, const PageOrigin& origin) {
    if (grant.origin_kind != origin.kind) return false;
    if (grant.origin_kind == OriginKind::Local) return true;
    return grant.origin && origin.url && grant.origin->matches(*origin.url);
}

bool any_label_matches(const std::vector<std::string>& patterns, const std::string& label) {
    for (const auto& pattern : patterns)
        if (label_matches(pattern, label)) return true;
    return false;
}

}  // namespace

PermissionPolicy::PermissionPolicy(GrantTable allow, GrantTable deny,
                                   PermissionCatalogue catalogue)
    : allow_(std::move(allow)), deny_(std::move(deny)), catalogue_(std::move(catalogue)) {}

std::vector<const Grant*> PermissionPolicy::check_command_access(
    const std::string& command_key, const std::string& window_label,
    const std::string& webview_label, const PageOrigin& origin) const {
    // Denials come first and look only at the origin, not the labels: one matching deny grant
    // refuses the command in every window.
    if (auto denied = deny_.find(command_key); denied != deny_.end()) {
        for (const Grant& grant : denied->second)
            if (origin_matches(grant, origin)) return {};
    }
    auto allowed = allow_.find(command_key);
    if (allowed == allow_.end()) return {};
    std::vector<const Grant*> result;
    for (const Grant& grant : allowed->second) {
        if (!origin_matches(grant, origin)) continue;
        // Either label is enough. A grant for window "main" with no web view patterns covers
        // whatever web view that window holds, since an empty list matches nothing.
        if (any_label_matches(grant.webview_patterns, webview_label) ||
            any_label_matches(grant.window_patterns, window_label))
            result.push_back(&grant);
    }
    return result;
}

// A key without the "plugin:" prefix counts in either table, even if its list of grants is empty.
bool PermissionPolicy::has_app_command_grants() const {
    auto is_app_key = [](const auto& entry) { return !entry.first.starts_with("plugin:"); };
    for (const auto& entry : allow_)
        if (is_app_key(entry)) return true;
    for (const auto& entry : deny_)
        if (is_app_key(entry)) return true;
    return false;
}

util::Result<GrantTable> build_allow_table(const std::string& service_host) {
    std::vector<Grant> grants;
    grants.push_back(Grant{std::nullopt, {"main"}, {}, OriginKind::Local, std::nullopt});
    for (const std::string& origin : {"https://www." + service_host, "https://" + service_host}) {
        auto pattern = OriginPattern::build(origin);
        if (!pattern) return pattern.error();
        grants.push_back(Grant{std::nullopt, {"main"}, {}, OriginKind::Remote, *pattern});
    }
    GrantTable table;
    for (const auto& key : kGrantedWindowCommands) table.emplace(key, grants);
    return table;
}

}  // namespace config
