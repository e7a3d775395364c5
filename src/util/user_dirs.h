#pragma once
// The user's per-application directories, by the XDG rules: a variable counts
// only when it holds an absolute path; the home directory comes from HOME, or
// from the user database when HOME is unset or empty.

#include <functional>
#include <optional>
#include <string>

namespace util {

// Looks up an environment variable; nullopt when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
// Looks up the current user's home directory in the user database.
using HomeLookup = std::function<std::optional<std::string>()>;

EnvLookup process_environment();
HomeLookup user_database_home();

std::optional<std::string> home_dir(const EnvLookup& env, const HomeLookup& passwd_home);

// $XDG_CONFIG_HOME when absolute, else ~/.config. nullopt without a home.
std::optional<std::string> config_dir(const EnvLookup& env, const HomeLookup& passwd_home);
// $XDG_DATA_HOME when absolute, else ~/.local/share. nullopt without a home.
std::optional<std::string> data_dir(const EnvLookup& env, const HomeLookup& passwd_home);

}  // namespace util
