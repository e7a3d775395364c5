#pragma once
// Which failed loads of a window's main frame replace the page with the
// built-in view, and what that view says.

#include <string_view>

namespace shell {

enum class PageFailure {
    None,         // not a failure the user needs to see (cancelled, turned into a download...)
    Unreachable,  // the service could not be reached or did not answer
    NotSecure,    // the connection could not be verified; never bypassed
    Crashed,      // the page's web process kept ending
};

// Classifies a load error by its GError domain name and code.
PageFailure classify_load_error(std::string_view error_domain, int code);

}  // namespace shell
