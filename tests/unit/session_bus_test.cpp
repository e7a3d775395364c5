#include "util/session_bus.h"

#include <gtest/gtest.h>

#include "main_loop_fixture.h"
#include "own_process.h"
#include "private_bus.h"

namespace {

// The connection is claimed once a process: each case runs in one of its own.
TEST(SessionBus, WithoutAnAddressThereIsNoBus) {
    testing_support::in_own_process([] {
        g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(util::session_bus(), nullptr);
        EXPECT_EQ(util::session_bus(), nullptr);
    });
}

TEST(SessionBus, AnUnreachableBusIsNoBus) {
    testing_support::in_own_process([] {
        g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus-test/bus", TRUE);
        EXPECT_EQ(util::session_bus(), nullptr);
    });
}

// The bus at the address, the same connection every time, and its loss does
// not end the program.
TEST(SessionBus, TheAddressedBusIsSharedAndOutlived) {
    testing_support::in_own_process([] {
        testing_support::MainLoop loop;
        testing_support::PrivateBus daemon;
        g_setenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().c_str(), TRUE);
        GDBusConnection* bus = util::session_bus();
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(util::session_bus(), bus);
        EXPECT_FALSE(g_dbus_connection_is_closed(bus));
        daemon.stop();
        EXPECT_TRUE(loop.run_until([&] { return g_dbus_connection_is_closed(bus); }));
        loop.run_ready();  // where the close is handled, and by default ends the process
    });
}

}  // namespace
