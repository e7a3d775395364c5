#pragma once
// Where the D-Bus session bus is, without ever autolaunching one:
// $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus, else /run/user/<euid>/bus.

#include <optional>
#include <string>

#include "util/user_dirs.h"

namespace util {

std::string session_bus_address(const EnvLookup& env, unsigned effective_uid);

// The derived address ($XDG_RUNTIME_DIR/bus or /run/user/<euid>/bus) when the
// variable is unset and a socket exists there; nullopt otherwise. Only such an
// address may be exported: the web process's sandbox binds the directory it
// names, and a missing one makes it fail to start.
std::optional<std::string> derived_session_bus_address_to_export(const EnvLookup& env,
                                                                 unsigned effective_uid);

}  // namespace util
