#include "shell/load_failure.h"

namespace shell {

namespace {
// WebKit's own error codes (WebKitError.h), kept here so this file needs no WebKit header.
constexpr int kNetworkCancelled = 302;
constexpr int kGioCancelled = 19;  // G_IO_ERROR_CANCELLED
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

}  // namespace shell
