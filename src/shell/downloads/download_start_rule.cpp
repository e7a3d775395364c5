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

NavigationInitiator navigation_initiator(const std::string& url, const std::string& referer,
                                         const std::string& fetch_site) {
    using Kind = NavigationInitiator::Kind;
    // The engine computes this from the initiator's own origin, whatever its
    // referrer policy: "same-origin" names it through the address.
    if (fetch_site == "none") return {Kind::User, ""};
    if (fetch_site == "same-origin") {
        const std::string origin = serialized_origin(url);
        return origin == "null" ? NavigationInitiator{} : NavigationInitiator{Kind::Document, origin};
    }
    // Otherwise only the Referer names it; a page that hides it stays unknown.
    // (A redirect leaves "cross-site" standing, so the two need not agree.)
    const std::string origin = referer.empty() ? "null" : serialized_origin(referer);
    if (origin == "null") return {};
    return {Kind::Document, origin};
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
        const NavigationInitiator who = navigation_initiator(start.url, start.referer, start.fetch_site);
        switch (who.kind) {
        case NavigationInitiator::Kind::User:
            // Before anything has committed there is no document to speak for.
            if (start.top_document.empty()) return {start.user_gesture, false, host_of(start.url)};
            return top_level(host_of(start.top_document));
        case NavigationInitiator::Kind::Document:
            // Another document than the top-level one: a frame sent the top
            // there, with a click of its own or not. It is the frame's.
            if (who.origin != top_origin) return {false, false, host_of(who.origin)};
            return top_level(host_of(start.top_document));
        case NavigationInitiator::Kind::Unknown:
            return {false, false, ""};
        }
        return {false, false, ""};
    }
    case DownloadStart::Via::Direct: {
        // The engine names the fetch site only on a request that it sent as
        // a navigation: this is a response that was never seen, and nobody
        // vouches for it.
        if (!start.fetch_site.empty()) return {false, false, ""};
        const std::string origin = download_origin(start.url);
        // data: and blob:null carry no origin: an opaque document or any
        // frame may have made them, and none of those may save a file.
        if (origin == "null") return {false, false, ""};
        if (origin == top_origin) return top_level(host_of(start.top_document));
        // Another origin than the top-level document's: one of its frames.
        return {false, false, host_of(origin)};
    }
    }
    return {false, false, ""};
}

}  // namespace shell
