#pragma once
// Where the D-Bus session bus is, without ever autolaunching one:
// $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus, else /run/user/<euid>/bus.

#include <string>

#include "util/user_dirs.h"

namespace util {

std::string session_bus_address(const EnvLookup& env, unsigned effective_uid);
std::string session_bus_address();

}  // namespace util
