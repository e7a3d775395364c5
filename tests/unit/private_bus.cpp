#include "private_bus.h"

#include <gtest/gtest.h>

namespace testing_support {

PrivateBus::PrivateBus() {
    util::GErrorSlot error;
    daemon_ = util::GObjectPtr<GSubprocess>::adopt(g_subprocess_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), error.out(),
        "dbus-daemon", "--session", "--nofork", "--print-address", nullptr));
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

}  // namespace testing_support
