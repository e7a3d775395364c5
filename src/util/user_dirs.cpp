/*
 * Resolves per-user directories through two injected lookups, so the path rules never touch the
 * process directly. config_dir and data_dir both go through xdg_dir, which falls back to home_dir
 * when the variable is unusable.
 */
#include "util/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace util {

EnvLookup process_environment() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

HomeLookup user_database_home() {
    return []() -> std::optional<std::string> {
        long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when there is no fixed limit, hence the fallback size.
        std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
        passwd entry{};
        passwd* found = nullptr;
        // A user without an entry is reported as success with a null result, so both are checked.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
            !found->pw_dir)
            return std::nullopt;
        // pw_dir points into the local buffer, so it is copied out before returning.
        return std::string(found->pw_dir);
    };
}

std::optional<std::string> home_dir(const EnvLookup& env, const HomeLookup& passwd_home) {
    if (auto home = env("HOME"); home && !home->empty()) return home;
    return passwd_home();
}

namespace {

std::optional<std::string> xdg_dir(const EnvLookup& env, const HomeLookup& passwd_home,
                                   const char* variable, const char* fallback) {
    if (auto value = env(variable); value && !value->empty() && (*value)[0] == '/') return value;
    auto home = home_dir(env, passwd_home);
    if (!home) return std::nullopt;
    std::string path = *home;
    // "/home/me" becomes "/home/me/.config", and "/" becomes "/.config" without a doubled slash.
    if (path.empty() || path.back() != '/') path += '/';
    return path + fallback;
}

}  // namespace

std::optional<std::string> config_dir(const EnvLookup& env, const HomeLookup& passwd_home) {
    return xdg_dir(env, passwd_home, "XDG_CONFIG_HOME", ".config");
}

std::optional<std::string> data_dir(const EnvLookup& env, const HomeLookup& passwd_home) {
    return xdg_dir(env, passwd_home, "XDG_DATA_HOME", ".local/share");
}

}  // namespace util
