#pragma once
// Which failed loads of a window's main frame replace the page with the
// built-in view, and what that view says.

#include <string>
#include <string_view>
#include <vector>

#include "shell/page/main_response.h"

namespace shell {

enum class PageFailure {
    None,         // not a failure the user needs to see (cancelled, turned into a download...)
    Unreachable,  // the service could not be reached or did not answer
    NotSecure,    // the connection could not be verified; never bypassed
    Crashed,      // the page's web process kept ending
    ProxyRefused, // the proxy would not open the way to the server
    ProxyFailed,  // the proxy could not reach the server
    Unshowable,   // the answer is nothing the view can show, nor a download
    TooSlow,      // no answer, or a document with nothing in it, within the bound
    NoPage,       // the answer has no page in it: an empty body, 204, about:blank
    Closed,       // another site's page closed itself
};

// Classifies a load error by its GError domain name and code.
PageFailure classify_load_error(std::string_view error_domain, int code);

// A main-frame response that the view did not show and that did not become
// a download (page/main_response.h). `page_shown`: a committed page is on
// show, and stays, unless a proxy stood in the way.
PageFailure classify_unshown_response(const MainResponse& response, bool page_shown);

// Whose page failed: the service's own, or another site's that a page sent
// the window to. The view never blames the service for another site.
struct FailedSite {
    bool is_service = true;
    std::string host;  // the other site's host; empty for the service, or an address without one
};

// `uri` is the address that failed (empty: none is known, which is the
// service's first load); `service_origins` as service_origins() gives them.
FailedSite failed_site(std::string_view uri, const std::vector<std::string>& service_origins);

// What the view shows, in the user's language.
struct FailureText {
    const char* icon;      // a symbolic icon name of the icon theme
    std::string title;     // short: "Cannot reach Plexo"
    std::string sentence;  // what happened and what happens next
    bool offers_way_back;  // a "Back to the service" button
};

// `service_name` is the service's own name, which is never translated.
FailureText failure_text(PageFailure failure, const FailedSite& site, std::string_view service_name);

}  // namespace shell
