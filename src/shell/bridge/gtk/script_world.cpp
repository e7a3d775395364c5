/*
 * Injects scripts at document start into the page's world or the shell's named one, and reads
 * typed members out of script messages without coercing a value of another type.
 */
#include "shell/bridge/gtk/script_world.h"

#include "util/glib_holders.h"
#include "util/owned.h"

namespace shell {

void add_document_script(WebKitUserContentManager* manager, const std::string& source,
                         WebKitUserContentInjectedFrames frames, ScriptWorld world) {
    // The manager keeps its own reference. The page's own world has no name.
    const util::Owned<WebKitUserScript, webkit_user_script_unref> script(
        world == ScriptWorld::Shell
            ? webkit_user_script_new_for_world(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               kShellWorld, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                     nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

// A missing property comes back as a JavaScript undefined value, so the string test is what turns
// absence into "".
std::string string_member(JSCValue* message, const char* name) {
    if (!jsc_value_is_object(message)) return "";
    auto member = util::GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!member || !jsc_value_is_string(member.get())) return "";
    // The returned C string is ours to free, and the result copies it up to its first NUL.
    util::GCharPtr text(jsc_value_to_string(member.get()));
    return text ? text.get() : "";
}

// Nothing is coerced: 1 or "true" gives nullopt, so a caller can tell an explicit false from a
// missing member.
std::optional<bool> bool_member(JSCValue* message, const char* name) {
    if (!jsc_value_is_object(message)) return std::nullopt;
    auto member = util::GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!member || !jsc_value_is_boolean(member.get())) return std::nullopt;
    return jsc_value_to_boolean(member.get()) != FALSE;
}

}  // namespace shell
