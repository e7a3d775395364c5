#pragma once
// The request format of the custom-scheme transport:
//
//   POST casement-ipc://localhost/<command key, percent-encoded>?callback=<id>&error=<id>
//   Casement-Invoke-Key: <key>
//   Content-Type: application/octet-stream   (only when the arguments are raw bytes)
//   body: the arguments as JSON, or the raw bytes
//
// The answer is always status 200 with the JSON body {"ok": bool, "value": ...},
// the same shape as the script-message transport's reply; 202 means "no answer".
// Kept to one header each way: every header costs the engine work per request.

#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/request_handler.h"

namespace shell {

// The command key from the request's path. The query names the page's own
// callbacks, which only the page reads: the answer goes back on the request.
std::string read_scheme_key(std::string_view path);

// Turns a body of at most kMaxRequestBody bytes into the payload: raw bytes
// when the request said so, otherwise JSON of bounded nesting. Returns "" or
// the error text that answers the request.
std::string read_scheme_payload(std::vector<uint8_t> body, bool raw_bytes, Payload& payload);

}  // namespace shell
