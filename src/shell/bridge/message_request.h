#pragma once
// The request format of the script-message transport.

#include <string>

#include "shell/bridge/request_handler.h"

namespace shell {

// Parses {cmd, callback, error, invokeKey, payload | bytes (base64)}. Returns
// false when the message is not a request at all; a payload that cannot be
// decoded is reported in `payload_error`.
bool parse_message_request(const std::string& json_text, CommandRequest& request,
                           std::string& payload_error);

}  // namespace shell
