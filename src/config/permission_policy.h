#pragma once
// Which page, in which window and web view, may run which command.

#include <map>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "config/origin_pattern.h"
#include "config/permission_catalogue.h"
#include "config/url.h"
#include "util/non_copyable.h"
#include "util/result.h"

namespace config {

enum class OriginKind { Local, Remote };

// Where a request came from, as classify_page_origin decided.
struct PageOrigin {
    OriginKind kind = OriginKind::Remote;
    std::optional<Url> url;  // remote pages only; nullopt when the URL did not parse
};

struct Grant {
    std::optional<uint64_t> scope;
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    OriginKind origin_kind = OriginKind::Local;
    std::optional<OriginPattern> origin;  // remote grants only
};

using GrantTable = std::map<std::string, std::vector<Grant>>;

// The URL schemes that the shell serves its own content under, fixed when
// the shell starts; any thread may read them.
class ContentSchemes {
public:
    explicit ContentSchemes(std::initializer_list<std::string_view> schemes)
        : schemes_(schemes.begin(), schemes.end()) {}
    bool contains(std::string_view scheme) const;

private:
    const std::set<std::string, std::less<>> schemes_;
};

PageOrigin classify_page_origin(std::string_view page_url, const std::optional<Url>& frontend,
                                const Url& content_address, const ContentSchemes& schemes);

// Label globs: whole-label, case-sensitive, fnmatch(3) syntax.
bool label_matches(const std::string& pattern, const std::string& label);

class PermissionPolicy : util::NonCopyable {
public:
    PermissionPolicy(GrantTable allow, GrantTable deny, PermissionCatalogue catalogue);

    // The allow table's grants that let this request through, in table order;
    // empty means refused. The grants live as long as the policy.
    std::vector<const Grant*> check_command_access(const std::string& command_key,
                                                   const std::string& window_label,
                                                   const std::string& webview_label,
                                                   const PageOrigin& origin) const;

    bool has_app_command_grants() const;
    const PermissionCatalogue& catalogue() const { return catalogue_; }
    const GrantTable& allow_table() const { return allow_; }
    const GrantTable& deny_table() const { return deny_; }

private:
    // Never changed after construction: read by any thread without a lock.
    GrantTable allow_;
    GrantTable deny_;
    PermissionCatalogue catalogue_;
};

// The keys of the window commands that pages of the service may run (the
// granted ones of kWindowCommands).
extern const std::vector<std::string> kGrantedWindowCommands;

// This system's policy: the six window commands for window "main", to local
// pages and to pages of the two remote origins "https://www.HOST" and
// "https://HOST".
util::Result<GrantTable> build_allow_table(const std::string& service_host);

}  // namespace config
