#include "private_bus.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <csignal>

namespace testing_support {

PrivateBus::PrivateBus() {
    util::GErrorSlot error;
    auto launcher = util::GObjectPtr<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
    // A test process that crashes (a mutant, a broken build) takes its daemon with it.
    g_subprocess_launcher_set_child_setup(
        launcher.get(), [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    daemon_ = util::GObjectPtr<GSubprocess>::adopt(g_subprocess_launcher_spawn(
        launcher.get(), error.out(), "dbus-daemon", "--session", "--nofork", "--print-address", nullptr));
    if (!daemon_) {
        ADD_FAILURE() << "cannot start dbus-daemon: " << error.message();
        return;
    }
    // The daemon prints its address once it listens.
    auto lines = util::GObjectPtr<GDataInputStream>::adopt(
        g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
    util::GCharPtr address(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, error.out()));
    if (!address) {
        ADD_FAILURE() << "dbus-daemon gave no address: " << error.message();
        return;
    }
    address_ = address.get();
}

util::GObjectPtr<GDBusConnection> PrivateBus::connect() const {
    if (address_.empty()) return {};
    return util::GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
}

void PrivateBus::stop() {
    if (!daemon_) return;
    g_subprocess_force_exit(daemon_.get());
    g_subprocess_wait(daemon_.get(), nullptr, nullptr);
    daemon_.reset();
}

bool request_name(GDBusConnection* connection, const char* name) {
    util::GVariantPtr reply(g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    guint32 result = 0;
    if (reply) g_variant_get(reply.get(), "(u)", &result);
    return result == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
}

}  // namespace testing_support
