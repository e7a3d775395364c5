/*
 * Derives the web origins that count as the service's own from the frontend location; anything but
 * http or https with a host yields none.
 */
#include "shell/page/service_origins.h"

namespace shell {

std::vector<std::string> service_origins(const std::optional<config::Url>& frontend) {
    if (!frontend || frontend->host.empty() ||
        (frontend->scheme != "https" && frontend->scheme != "http"))
        return {};
    const std::string port = frontend->port ? ":" + frontend->port_text() : "";
    std::vector<std::string> origins{frontend->scheme + "://" + frontend->host + port};
    constexpr std::string_view kWww = "www.";
    if (frontend->host.size() > kWww.size() && frontend->host.compare(0, kWww.size(), kWww) == 0)
        origins.push_back(frontend->scheme + "://" + frontend->host.substr(kWww.size()) + port);
    return origins;
}

}  // namespace shell
