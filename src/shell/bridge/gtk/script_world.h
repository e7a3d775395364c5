#pragma once
// The shell's own script world, where its relays run and no page does, and
// what a relay's message carries.

#include <jsc/jsc.h>

#include <optional>
#include <string>

namespace shell {

inline constexpr const char* kShellWorld = "casement";

// A string member of a relay's message; "" when absent or not a string.
std::string string_member(JSCValue* message, const char* name);
// A boolean member of a relay's message; nothing when absent or not a boolean.
std::optional<bool> bool_member(JSCValue* message, const char* name);

}  // namespace shell
