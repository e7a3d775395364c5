#include "hand_over/hand_over.h"

#include <filesystem>
#include <system_error>

#include "hand_over/launch_token.h"
#include "util/glib_holders.h"
#include "util/utf8.h"

namespace single_instance {

namespace {

bool nobody_owns_the_name(const util::GErrorSlot& error) {
    return error.matches(G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           error.matches(G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

HandOver hand_over(GDBusConnection* connection, const BusNames& names,
               const shell::ActivationToken& token, const std::vector<std::string>& argv,
               const std::string& cwd) {
    // The token first, so that the running instance can present its window
    // with it; a peer without Activate answers with an error, and the
    // hand-off goes on without it.
    util::GErrorSlot activate_error;
    const util::GVariantPtr activated(g_dbus_connection_call_sync(
        connection, names.bus_name.c_str(), names.object_path.c_str(), kApplicationInterface,
        kActivateMethod, g_variant_new("(@a{sv})", platform_data(token)), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOffTimeoutMs, nullptr, activate_error.out()));
    if (!activated && nobody_owns_the_name(activate_error)) return HandOver::NoInstance;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("as"));
    for (const auto& argument : argv) g_variant_builder_add(&arguments, "s", argument.c_str());
    util::GErrorSlot error;
    const util::GVariantPtr reply(g_dbus_connection_call_sync(
        connection, names.bus_name.c_str(), names.object_path.c_str(), kInterface, kMethod,
        g_variant_new("(ass)", &arguments, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kHandOffTimeoutMs, nullptr, error.out()));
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
    std::error_code error;
    std::string cwd = std::filesystem::current_path(error).string();
    if (error || cwd.empty() || !g_utf8_validate(cwd.c_str(), -1, nullptr)) return "";
    return cwd;
}

}  // namespace single_instance
