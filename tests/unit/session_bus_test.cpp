#include "util/session_bus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "main_loop_fixture.h"
#include "private_bus.h"

namespace {

// The connection is claimed once a process: each case runs in a process of
// its own (the test program started again, running only this test).
template <typename Body>
void in_own_process(Body body) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(SessionBus, WithoutAnAddressThereIsNoBus) {
    in_own_process([] {
        g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(util::session_bus(), nullptr);
        EXPECT_EQ(util::session_bus(), nullptr);
    });
}

TEST(SessionBus, AnUnreachableBusIsNoBus) {
    in_own_process([] {
        g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus-test/bus", TRUE);
        EXPECT_EQ(util::session_bus(), nullptr);
    });
}

// The bus at the address, the same connection every time, and its loss does
// not end the program.
TEST(SessionBus, TheAddressedBusIsSharedAndOutlived) {
    in_own_process([] {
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
