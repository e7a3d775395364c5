#pragma once
// Decoding the members of a command's argument payload.

#include <cstdint>
#include <optional>
#include <string>

#include "shell/bridge/command_invocation.h"
#include "util/result.h"

namespace shell {

// "invalid args `{key}` for command `{command}`: {detail}"
std::string invalid_args_text(const std::string& key, const std::string& command,
                              const std::string& detail);

// Absent, null: nullopt. A string: the string. Raw bytes or another type: the
// argument error.
util::Result<std::optional<std::string>> optional_string_argument(const Payload& payload,
                                                                  const std::string& key,
                                                                  const std::string& command);
// As above, but absence is the "missing required key" error.
util::Result<std::string> required_string_argument(const Payload& payload, const std::string& key,
                                                   const std::string& command);
// Absent, null: nullopt. An integer 0..4294967295: its value. Else the argument error.
util::Result<std::optional<uint32_t>> optional_u32_argument(const Payload& payload,
                                                            const std::string& key,
                                                            const std::string& command);

}  // namespace shell
