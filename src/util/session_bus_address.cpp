#include "util/session_bus_address.h"

#include <unistd.h>

#include <cctype>

namespace util {

std::string session_bus_address(const EnvLookup& env, unsigned effective_uid) {
    if (auto address = env("DBUS_SESSION_BUS_ADDRESS")) return *address;
    std::string runtime_dir;
    if (auto dir = env("XDG_RUNTIME_DIR"))
        runtime_dir = *dir;
    else
        runtime_dir = "/run/user/" + std::to_string(effective_uid);
    // A socket path, not an address yet; escape it the D-Bus way.
    std::string path = runtime_dir + "/bus";
    std::string escaped;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == '.' || c == '\\' || c == '*')
            escaped += static_cast<char>(c);
        else {
            static const char* hex = "0123456789abcdef";
            escaped += '%';
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        }
    }
    return "unix:path=" + escaped;
}

std::string session_bus_address() {
    return session_bus_address(process_environment(), static_cast<unsigned>(geteuid()));
}

}  // namespace util
