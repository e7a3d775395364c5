#pragma once
// Every permission that the shell and its plug-ins define. Generated from the
// command lists: each command C yields "allow-C" and "deny-C" (with "_" as "-").
// Kept with the policy for completeness; no decision reads it.

#include <map>
#include <string>
#include <vector>

namespace config {

struct Permission {
    std::string identifier;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
};

struct PermissionSet {
    std::string identifier;   // always "default"
    std::string description;  // always empty
    std::vector<std::string> permissions;
};

struct PluginPermissions {
    PermissionSet default_set;
    std::map<std::string, Permission> permissions;
};

using PermissionCatalogue = std::map<std::string, PluginPermissions>;

PermissionCatalogue build_permission_catalogue();

// The command name of the core:app command that reports the shell's version.
inline constexpr const char* kShellVersionCommand = "casement_version";

}  // namespace config
