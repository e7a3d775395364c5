#include "shell/bridge/gtk/script_world.h"

#include "util/glib_holders.h"

namespace shell {

std::string string_member(JSCValue* message, const char* name) {
    if (!jsc_value_is_object(message)) return "";
    auto member = util::GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!member || !jsc_value_is_string(member.get())) return "";
    util::GCharPtr text(jsc_value_to_string(member.get()));
    return text ? text.get() : "";
}

std::optional<bool> bool_member(JSCValue* message, const char* name) {
    if (!jsc_value_is_object(message)) return std::nullopt;
    auto member = util::GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, name));
    if (!member || !jsc_value_is_boolean(member.get())) return std::nullopt;
    return jsc_value_to_boolean(member.get()) != FALSE;
}

}  // namespace shell
