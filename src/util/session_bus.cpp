#include "util/session_bus.h"

#include "util/glib_holders.h"

namespace util {

namespace {

GObjectPtr<GDBusConnection> claim_shared_session_bus() {
    // Unset means no bus (the launcher exported any that exists): asking GIO
    // for one would make it try to autolaunch a bus.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return {};
    GErrorSlot error;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out());
    if (!connection) return {};
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    return GObjectPtr<GDBusConnection>::adopt(connection);
}

}  // namespace

GDBusConnection* session_bus() {
    static GObjectPtr<GDBusConnection> claimed = claim_shared_session_bus();
    return claimed.get();
}

}  // namespace util
