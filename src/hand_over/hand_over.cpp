#include "hand_over/hand_over.h"

#include <unistd.h>

#include <cstdlib>

#include "hand_over/launch_token.h"
#include "util/utf8.h"

namespace single_instance {

namespace {

bool nobody_owns_the_name(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

HandOver hand_over(GDBusConnection* connection, const BusNames& names,
               const shell::ActivationToken& token, const std::vector<std::string>& argv,
               const std::string& cwd) {
    // The token first, so that the running instance can present its window
    // with it; a peer without Activate answers with an error, and the
    // hand-off goes on without it.
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) activated = g_dbus_connection_call_sync(
        connection, names.bus_name.c_str(), names.object_path.c_str(), kApplicationInterface,
        kActivateMethod, g_variant_new("(@a{sv})", platform_data(token)), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOffTimeoutMs, nullptr, &error);
    if (!activated && nobody_owns_the_name(error)) return HandOver::NoInstance;
    g_clear_error(&error);
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("as"));
    for (const auto& argument : argv) g_variant_builder_add(&arguments, "s", argument.c_str());
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection, names.bus_name.c_str(), names.object_path.c_str(), kInterface, kMethod,
        g_variant_new("(ass)", &arguments, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kHandOffTimeoutMs, nullptr, &error);
    // The instance may have ended between the two calls.
    return !reply && nobody_owns_the_name(error) ? HandOver::NoInstance : HandOver::Given;
}

std::vector<std::string> argument_vector_for_bus(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i]; ++i) arguments.push_back(util::valid_utf8(argv[i]));
    return arguments;
}

std::string own_working_directory() {
    // Not g_get_current_dir(): it falls back to "/" when the directory is unreadable.
    g_autofree char* cwd = getcwd(nullptr, 0);
    if (!cwd || !g_utf8_validate(cwd, -1, nullptr)) return "";
    return cwd;
}

}  // namespace single_instance
