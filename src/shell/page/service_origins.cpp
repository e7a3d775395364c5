/*
 * Derives the service's own web origins from the frontend URL, the configured one first.
 */
#include "shell/page/service_origins.h"

namespace shell {

std::vector<std::string> service_origins(const std::optional<config::Url>& frontend) {
    if (!frontend || frontend->host.empty() ||
        (frontend->scheme != "https" && frontend->scheme != "http"))
        return {};
    std::vector<std::string> origins{frontend->origin()};
    constexpr std::string_view kWww = "www.";
    if (frontend->host.size() > kWww.size() && frontend->host.compare(0, kWww.size(), kWww) == 0) {
        config::Url bare = *frontend;
        bare.host.erase(0, kWww.size());
        origins.push_back(bare.origin());
    }
    return origins;
}

}  // namespace shell
