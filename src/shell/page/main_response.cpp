#include "shell/page/main_response.h"

#include <string_view>

namespace shell {

bool answered_by_proxy(const MainResponse& response) {
    // Only a tunnel (https) is answered like this; a plain http request
    // gets the proxy's own page, with its headers.
    const bool tunnel = std::string_view(response.uri).substr(0, 8) == "https://";
    const bool success = response.status >= 200 && response.status < 300;
    return tunnel && !response.has_headers && response.status != 0 && !success;
}

}  // namespace shell
