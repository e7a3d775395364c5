#pragma once
// The program's one way to the session bus. Libraries below us (GSettings'
// backend, among others) share GIO's session bus connection, which by default
// raises SIGTERM when the bus goes away; losing the bus must not end the
// program. The first call opens that connection, never autolaunching a bus,
// and keeps it from ending the process.

#include <gio/gio.h>

namespace util {

// The shared connection, held until the process ends; null when there is no
// bus (unset DBUS_SESSION_BUS_ADDRESS) or it could not be reached.
GDBusConnection* session_bus();

}  // namespace util
