/*
 * Works out whom a page's dialog is attributed to. The announced call is kept with its asker
 * already resolved, and take() hands that asker out only when the dialog's message matches.
 */
#include "shell/dialogs/dialog_asker.h"

#include <utility>

#include "config/url.h"

namespace shell {

DialogAsker asker_of(std::string_view origin, const std::vector<std::string>& service_origins) {
    if (origin.empty() || origin == "null") return {};
    // The whole origin must match, so a service's host on another port is a Site.
    for (const auto& service : service_origins)
        if (origin == service) return {DialogAsker::Kind::Service, ""};
    auto url = config::parse_url(origin);
    // Only what an origin serialises to: a scheme, a host and a port.
    if (!url || url->host.empty() || url->origin() != origin) return {};
    return {DialogAsker::Kind::Site, url->host_text()};
}

DialogCallWatch::DialogCallWatch(std::vector<std::string> service_origins)
    : service_origins_(std::move(service_origins)) {}

void DialogCallWatch::call_started(std::string_view origin, std::string message) {
    announced_ = Call{asker_of(origin, service_origins_), std::move(message)};
}

void DialogCallWatch::call_ended() { announced_.reset(); }

DialogAsker DialogCallWatch::take(std::string_view message) {
    // Emptied before the comparison, so a dialog with the wrong message also uses up the
    // announcement.
    std::optional<Call> call = std::exchange(announced_, std::nullopt);
    if (!call || call->message != message) return {};
    return call->asker;
}

}  // namespace shell
