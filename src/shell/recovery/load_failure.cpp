#include "shell/recovery/load_failure.h"

#include <glib.h>
#include <glib/gi18n.h>

#include "config/url.h"
#include "util/glib_holders.h"

namespace shell {

namespace {
// WebKit's own error codes (WebKitError.h), kept here so this file needs no WebKit header.
constexpr int kNetworkCancelled = 302;
constexpr int kGioCancelled = 19;  // G_IO_ERROR_CANCELLED

// A translated format with one %s, filled in.
std::string with_name(const char* format, std::string_view name) {
    const std::string value(name);
    util::GCharPtr text(g_strdup_printf(format, value.c_str()));
    return text.get();
}
}  // namespace

PageFailure classify_load_error(std::string_view domain, int code) {
    // A navigation that another one replaced, or that the user stopped.
    if (domain == "WebKitNetworkError" && code == kNetworkCancelled) return PageFailure::None;
    if (domain == "g-io-error-quark" && code == kGioCancelled) return PageFailure::None;
    // A response that became a download, a scheme handed to another program,
    // a plug-in that took the load: the page stays as it is.
    if (domain == "WebKitPolicyError" || domain == "WebKitPluginError" ||
        domain == "WebKitDownloadError")
        return PageFailure::None;
    if (domain == "g-tls-error-quark") return PageFailure::NotSecure;
    // Everything else (refused, reset, timed out, no such host, no network)
    // leaves the user without a page.
    return PageFailure::Unreachable;
}

PageFailure classify_unshown_response(const MainResponse& response, bool page_shown) {
    if (answered_by_proxy(response))
        return response.status >= 500 ? PageFailure::ProxyFailed : PageFailure::ProxyRefused;
    // A refused download leaves the page that asked for it as it was; with
    // no page, the window would be blank.
    return page_shown ? PageFailure::None : PageFailure::Unshowable;
}

FailedSite failed_site(std::string_view uri, const std::vector<std::string>& service_origins) {
    if (uri.empty()) return {};
    auto url = config::parse_url(uri);
    if (!url) return {false, ""};
    const std::string origin = url->origin();
    for (const auto& service : service_origins)
        if (origin != "null" && origin == service) return {};
    return {false, url->host};
}

FailureText failure_text(PageFailure failure, const FailedSite& site, std::string_view service_name) {
    const bool foreign = !site.is_service;
    const std::string_view name = foreign ? std::string_view(site.host) : service_name;
    // An address without a host (a file, say) has no name to give.
    const bool nameless = foreign && site.host.empty();
    switch (failure) {
        case PageFailure::NotSecure:
            return {"channel-insecure-symbolic",
                    nameless ? _("Cannot connect securely")
                             /* TRANSLATORS: %s is a site's name, such as "Plexo" or "example.com". */
                             : with_name(_("Cannot connect securely to %s"), name),
                    foreign ? (nameless ? _("The connection could not be verified as secure, so "
                                            "the page was not loaded.")
                                        /* TRANSLATORS: %s is a site's host name, such as "example.com". */
                                        : with_name(_("The connection to %s could not be verified "
                                                      "as secure, so the page was not loaded."),
                                                    name))
                            : _("The connection to the service could not be verified as secure, "
                                "so the page was not loaded."),
                    foreign};
        case PageFailure::Crashed:
            return {"computer-fail-symbolic",
                    nameless ? _("The page stopped working")
                             /* TRANSLATORS: %s is a site's name, such as "Plexo" or "example.com". */
                             : with_name(_("%s stopped working"), name),
                    _("The page ended unexpectedly several times in a row, so it was not loaded "
                      "again."),
                    foreign};
        case PageFailure::ProxyRefused:
        case PageFailure::ProxyFailed:
        case PageFailure::Unshowable: {
            const char* sentence = nullptr;
            if (failure == PageFailure::ProxyRefused)
                sentence = foreign ? _("The proxy server refused the connection. Dorrant will keep "
                                       "trying while this view is open.")
                                   : _("The proxy server refused the connection. Dorrant will keep "
                                       "trying to connect.");
            else if (failure == PageFailure::ProxyFailed)
                sentence = foreign ? _("The proxy server could not make the connection. Dorrant "
                                       "will keep trying while this view is open.")
                                   : _("The proxy server could not make the connection. Dorrant "
                                       "will keep trying to connect.");
            else
                sentence = foreign ? _("The site sent an answer that cannot be shown. Dorrant will "
                                       "keep trying while this view is open.")
                                   : _("The service sent an answer that cannot be shown. Dorrant "
                                       "will keep trying to connect.");
            return {"network-offline-symbolic",
                    nameless ? _("Cannot show the page")
                             /* TRANSLATORS: %s is a site's name, such as "Plexo" or "example.com". */
                             : with_name(_("Cannot reach %s"), name),
                    sentence, foreign};
        }
        case PageFailure::TooSlow:
            return {"network-offline-symbolic",
                    nameless ? _("The page is taking too long to respond")
                             /* TRANSLATORS: %s is a site's name, such as "Plexo" or "example.com". */
                             : with_name(_("%s is taking too long to respond"), name),
                    foreign ? _("The site is taking too long to respond. Dorrant will keep trying "
                                "while this view is open.")
                            : _("The service is taking too long to respond. Dorrant will keep "
                                "trying to connect."),
                    foreign};
        case PageFailure::NoPage:
            return {"network-offline-symbolic",
                    nameless ? _("Cannot show the page")
                             /* TRANSLATORS: %s is a site's name, such as "Plexo" or "example.com". */
                             : with_name(_("Cannot reach %s"), name),
                    nameless  ? _("This page is empty.")
                    : foreign ? _("The site sent no page to show. Dorrant will keep trying while "
                                  "this view is open.")
                              : _("The service sent no page to show. Dorrant will keep trying to "
                                  "connect."),
                    foreign};
        case PageFailure::Closed:
            return {"window-close-symbolic",
                    nameless ? _("The page closed itself")
                             /* TRANSLATORS: %s is a site's host name, such as "example.com". */
                             : with_name(_("%s closed its page"), name),
                    _("The page that was open here closed itself."), true};
        default:
            return {"network-offline-symbolic",
                    nameless ? _("Cannot show the page")
                             /* TRANSLATORS: %s is a site's name, such as "Plexo" or "example.com". */
                             : with_name(_("Cannot reach %s"), name),
                    foreign ? (nameless ? _("The page cannot be loaded right now; Dorrant will "
                                            "keep trying while this view is open.")
                                        /* TRANSLATORS: %s is a site's host name, such as "example.com". */
                                        : with_name(_("%s cannot be reached right now; Dorrant will "
                                                      "keep trying while this view is open."),
                                                    name))
                            : _("The service cannot be reached right now; Dorrant will keep trying "
                                "to connect."),
                    foreign};
    }
}

}  // namespace shell
