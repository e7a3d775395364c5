#pragma once
// A response to the main frame's own load that the view does not show: the
// download rules refused it, or a proxy answered in the server's place. The
// error view makes a load failure of it (recovery/load_failure.h).

#include <string>

namespace shell {

struct MainResponse {
    std::string uri;
    unsigned status = 0;
    bool has_headers = true;  // any header at all
    std::string retry_after;  // the Retry-After header, as sent
};

// Whether the proxy answered for the server. libsoup reports a tunnel that
// the proxy would not open (CONNECT answered 403, 502 ...) as a response of
// the address itself, with the proxy's status and not one header; the
// server's own answers always carry some.
bool answered_by_proxy(const MainResponse& response);

}  // namespace shell
