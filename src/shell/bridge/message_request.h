#pragma once
// The request format of the script-message transport. The page's world hands
// a request to the relay in the shell's own script world, which posts
//
//   {key: <invoke key>, origin: <origin of the sending document>, body: <JSON text>}
//
// with the body {cmd, callback, error, payload | bytes (base64)}. The key and
// the origin are checked before the body is read at all.

#include <string>
#include <string_view>

#include "shell/bridge/request_handler.h"

namespace shell {

// Fills the command key and payload from the body. Returns "" on success,
// otherwise the error text that answers the request: a body over the size
// bound, nested too deep, not JSON, not a request, or with bad bytes.
std::string parse_message_request(std::string_view body, CommandRequest& request);

}  // namespace shell
