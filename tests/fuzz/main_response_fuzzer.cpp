// The main frame's failed loads and unshown responses as the network hands
// them over (any status, any address, headers or none, any error), what the
// error view makes of them, and whom it names.
// Input: the address; the last bytes give the status, the headers flag,
// whether a page is on show, the error's domain and code, and a failure.
#include <fuzzer/FuzzedDataProvider.h>

#include <glib.h>

#include <array>
#include <string>

#include "config/configuration_record.h"
#include "oracle.h"
#include "shell/page/main_response.h"
#include "shell/page/service_origins.h"
#include "shell/recovery/load_failure.h"

namespace {

using shell::PageFailure;

constexpr std::array<const char*, 9> kDomains = {
    "WebKitNetworkError", "g-io-error-quark", "WebKitPolicyError", "WebKitPluginError",
    "WebKitDownloadError", "g-tls-error-quark", "g-resolver-error-quark", "soup-session-error-quark",
    ""};
constexpr std::array<const char*, 7> kPrefixes = {
    "", "https://", "http://", "https://www.plexo.example", "https://plexo.example",
    "https://www.plexo.example:8443", "file://"};
constexpr const char* kServiceName = "Plexo";

bool valid_utf8(const std::string& text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr);
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

void check_text(PageFailure failure, const shell::FailedSite& site, bool site_is_utf8) {
    const shell::FailureText text = shell::failure_text(failure, site, kServiceName);
    ORACLE(text.icon && *text.icon);
    ORACLE(!text.title.empty() && !text.sentence.empty());
    if (site_is_utf8) ORACLE(valid_utf8(text.title) && valid_utf8(text.sentence));
    // The way back is offered from another site only, and the view names
    // the site that failed, never the service for another site.
    ORACLE(text.offers_way_back == !site.is_service);
    if (site.is_service) {
        ORACLE(contains(text.title, kServiceName));
    } else if (!site.host.empty()) {
        ORACLE(contains(text.title, site.host));
        if (!contains(site.host, kServiceName)) ORACLE(!contains(text.title, kServiceName));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto record = config::build_configuration_record_for_host("plexo.example", {}).value();
    static const std::vector<std::string> service = shell::service_origins(record->frontend_location);
    FuzzedDataProvider provider(data, size);
    shell::MainResponse response;
    response.status = provider.ConsumeBool() ? provider.ConsumeIntegralInRange<unsigned>(0, 999)
                                             : provider.ConsumeIntegral<unsigned>();
    response.has_headers = provider.ConsumeBool();
    const bool page_shown = provider.ConsumeBool();
    const uint8_t domain_pick = provider.ConsumeIntegral<uint8_t>();
    const int code = provider.ConsumeIntegral<int>();
    const auto failure = static_cast<PageFailure>(provider.ConsumeIntegralInRange<int>(0, 6));
    const std::string prefix = kPrefixes[provider.ConsumeIntegral<uint8_t>() % kPrefixes.size()];
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    response.uri = prefix + rest;
    const std::string domain = domain_pick < 2 * kDomains.size()
                                   ? kDomains[domain_pick % kDomains.size()]
                                   : rest.substr(0, rest.find('\0'));

    // A load error: known, deterministic, and only what a failed load can be.
    const PageFailure error = shell::classify_load_error(domain, code);
    ORACLE(shell::classify_load_error(domain, code) == error);
    ORACLE(error == PageFailure::None || error == PageFailure::Unreachable ||
           error == PageFailure::NotSecure);
    if (domain == "g-tls-error-quark") ORACLE(error == PageFailure::NotSecure);  // never bypassed
    if (domain == "WebKitPolicyError" || domain == "WebKitDownloadError")
        ORACLE(error == PageFailure::None);

    // An unshown response: a window with no page on show is never left blank,
    // a page on show stays unless a proxy stood in the way, and only a
    // tunnel's headerless failure is the proxy's.
    const bool proxy = shell::answered_by_proxy(response);
    ORACLE(shell::answered_by_proxy(response) == proxy);
    if (proxy)
        ORACLE(response.uri.starts_with("https://") && !response.has_headers &&
               response.status != 0 && (response.status < 200 || response.status >= 300));
    if (response.uri.starts_with("https://") && !response.has_headers && response.status >= 300)
        ORACLE(proxy);
    const PageFailure unshown = shell::classify_unshown_response(response, page_shown);
    ORACLE(shell::classify_unshown_response(response, page_shown) == unshown);
    if (proxy) {
        ORACLE(unshown == (response.status >= 500 ? PageFailure::ProxyFailed : PageFailure::ProxyRefused));
        ORACLE(shell::classify_unshown_response(response, !page_shown) == unshown);
    } else {
        ORACLE(unshown == (page_shown ? PageFailure::None : PageFailure::Unshowable));
    }

    // Whose page it was: the service's exactly when the address has one of
    // its origins, another site's named by its host.
    const shell::FailedSite site = shell::failed_site(response.uri, service);
    const auto url = config::parse_url(response.uri);
    if (response.uri.empty()) {
        ORACLE(site.is_service);
    } else if (!url) {
        ORACLE(!site.is_service && site.host.empty());
    } else {
        bool ours = false;
        for (const auto& origin : service) ours = ours || url->origin() == origin;
        ORACLE(site.is_service == ours);
        ORACLE(site.host == (ours ? "" : url->host));
        if (prefix == "https://www.plexo.example" && rest.starts_with('/')) ORACLE(ours);
    }
    if (site.is_service) ORACLE(site.host.empty());

    const bool utf8 = valid_utf8(site.host);
    check_text(failure, site, utf8);
    check_text(error, site, utf8);
    check_text(unshown, site, utf8);
    return 0;
}
