/*
 * Builds the shell's content address from its scheme, host and root path.
 */
#include "shell/bridge/shell_schemes.h"

namespace shell {

config::Url content_address() {
    config::Url url;
    url.scheme = kContentScheme;
    url.host = "localhost";
    url.path = "/";
    return url;
}

}  // namespace shell
