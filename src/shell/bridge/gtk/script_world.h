#pragma once
// The shell's own script world, where its relays run and no page does, and
// what a relay's message carries.

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace shell {

inline constexpr const char* kShellWorld = "casement";

enum class ScriptWorld { Page, Shell };

// Runs `source` at the start of every document that `manager` serves, in
// `frames`, in the page's own world or in the shell's.
void add_document_script(WebKitUserContentManager* manager, const std::string& source,
                         WebKitUserContentInjectedFrames frames, ScriptWorld world);

// A string member of a relay's message; "" when absent or not a string.
std::string string_member(JSCValue* message, const char* name);
// A boolean member of a relay's message; nothing when absent or not a boolean.
std::optional<bool> bool_member(JSCValue* message, const char* name);

}  // namespace shell
