#include "shell/downloads/download_start_rule.h"

#include <algorithm>

#include "config/url.h"
#include "shell/bridge/committed_document.h"

namespace shell {
namespace {

std::string host_of(const std::string& url) {
    auto parsed = config::parse_url(url);
    return parsed ? parsed->host : "";
}

bool is_service(const std::string& origin, const std::vector<std::string>& service_origins) {
    return origin != "null" &&
           std::find(service_origins.begin(), service_origins.end(), origin) != service_origins.end();
}

}  // namespace

std::string download_origin(const std::string& url) {
    constexpr std::string_view kBlob = "blob:";
    if (url.size() > kBlob.size() && url.compare(0, kBlob.size(), kBlob) == 0)
        return serialized_origin(url.substr(kBlob.size()));
    return serialized_origin(url);
}

DownloadStartVerdict judge_download_start(const DownloadStart& start,
                                          const std::vector<std::string>& service_origins) {
    const std::string top_origin = start.top_document.empty() ? "null"
                                                              : serialized_origin(start.top_document);
    const bool top_is_service = is_service(top_origin, service_origins);
    // A document of another site: only what the user asked for with a click or a key.
    auto top_level = [&](const std::string& site) {
        if (top_is_service) return DownloadStartVerdict{true, true, site};
        return DownloadStartVerdict{start.user_gesture, false, site};
    };
    switch (start.via) {
    case DownloadStart::Via::Program:
        return {true, false, ""};
    case DownloadStart::Via::FrameNavigation:
        // The frame's own site is not known here; the address it loads is
        // what the user can recognise.
        return {false, false, host_of(start.url)};
    case DownloadStart::Via::TopLevelNavigation: {
        // Before anything has committed there is no document to speak for.
        if (start.top_document.empty()) return {start.user_gesture, false, host_of(start.url)};
        return top_level(host_of(start.top_document));
    }
    case DownloadStart::Via::Direct: {
        const std::string origin = download_origin(start.url);
        // data: and the like carry no origin: the top-level document's word.
        if (origin == "null" || origin == top_origin)
            return top_level(host_of(start.top_document));
        // Another origin than the top-level document's: one of its frames.
        const std::string site = host_of(start.url.rfind("blob:", 0) == 0 ? start.url.substr(5) : start.url);
        return {false, false, site};
    }
    }
    return {false, false, ""};
}

}  // namespace shell
