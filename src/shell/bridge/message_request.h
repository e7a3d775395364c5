#pragma once
// The request format of the script-message transport. The page's world hands
// a request to the relay in the shell's own script world, which posts
//
//   {key: <invoke key>, origin: <origin of the sending document>, body: <JSON text>}
//
// with the body {cmd, callback, error, payload | bytes (base64)}. The key and
// the origin are checked before the body is read at all.

#include <functional>
#include <string>
#include <string_view>

#include "shell/bridge/request_handler.h"

namespace shell {

// Fills the command key and payload from the body. Returns "" on success,
// otherwise the error text that answers the request: a body over the size
// bound, nested too deep, not JSON, not a request, or with bad bytes.
std::string parse_message_request(std::string_view body, CommandRequest& request);

// Reads what the relay of `sender`'s window posted, once its invoke key has
// been accepted: `origin` is the relay's stamp, and `body` gives the body's
// text. The sender comes first: only the committed document's body is read,
// and a refused sender's is never parsed (the handler refuses the request
// without knowing its command). Returns "" or the error text that answers.
std::string read_message_request(const Sender& sender, std::string_view origin,
                                 const std::function<std::string()>& body,
                                 CommandRequest& request);

}  // namespace shell
