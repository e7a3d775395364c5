/*
 * Picks the address a window loads first, from its configured page name and an optional frontend
 * location.
 */
#include "shell/page/first_url.h"

#include "shell/bridge/shell_schemes.h"

namespace shell {

util::Result<config::Url> first_url(const std::string& entry_page,
                                    const std::optional<config::Url>& frontend) {
    const config::Url base = frontend ? *frontend : content_address();
    config::Url url = base;
    if (entry_page != "index.html") {
        auto resolved = config::resolve_url(base, entry_page);
        if (!resolved) return util::Error{"invalid window url \"" + entry_page + "\": " +
                                          resolved.error().description};
        url = std::move(resolved).value();
    }
    // Tested on the final URL, so a data frontend is refused just as an entry page that is a data
    // URL itself.
    if (url.scheme == "data") return util::Error{"data URLs are not allowed as a window url"};
    return url;
}

}  // namespace shell
