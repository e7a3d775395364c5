/*
 * Finds the session bus from an injected environment lookup and user id. Both public functions
 * share the derived path, but session_bus_address returns it unchecked, while the export variant
 * first confirms that a socket is there.
 */
#include "util/session_bus_address.h"

#include <sys/stat.h>

#include <gio/gio.h>

#include "util/glib_holders.h"

namespace util {
namespace {

std::string derived_socket_path(const EnvLookup& env, unsigned effective_uid) {
    std::string runtime_dir;
    if (auto dir = env("XDG_RUNTIME_DIR"))
        runtime_dir = *dir;
    else
        runtime_dir = "/run/user/" + std::to_string(effective_uid);
    return runtime_dir + "/bus";
}

// A socket path, not an address yet.
std::string unix_path_address(const std::string& path) {
    // Escaping keeps characters with a meaning in D-Bus addresses inside the path: a bare comma
    // would start another key.
    util::GCharPtr escaped(g_dbus_address_escape_value(path.c_str()));
    return std::string("unix:path=") + escaped.get();
}

}  // namespace

std::string session_bus_address(const EnvLookup& env, unsigned effective_uid) {
    if (auto address = env("DBUS_SESSION_BUS_ADDRESS")) return *address;
    return unix_path_address(derived_socket_path(env, effective_uid));
}

std::optional<std::string> derived_session_bus_address_to_export(const EnvLookup& env,
                                                                 unsigned effective_uid) {
    if (env("DBUS_SESSION_BUS_ADDRESS")) return std::nullopt;
    const std::string path = derived_socket_path(env, effective_uid);
    struct stat info {};
    // The unescaped path is tested, since escapes mean nothing to the file system.
    if (stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
    return unix_path_address(path);
}

}  // namespace util
