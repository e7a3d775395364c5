/*
 * Checks how the strings for reaching the session bus are derived: the bus name and object path
 * from an application identifier, and the bus address from environment variables and a user id.
 * The environment comes from a fake, so the variables of the machine running the tests play no
 * part.
 */
#include <gtest/gtest.h>

#include "fake_environment.h"

#include "hand_over/bus_names.h"
#include "util/session_bus_address.h"

namespace {

// The bus name keeps the identifier as it is. In the path dots become slashes and hyphens
// underscores, because D-Bus path elements allow no hyphen; a leading dot must not leave an empty
// element, so ".lead" gives one slash, not two.
TEST(BusNames, DerivedFromTheIdentifier) {
    struct Case {
        const char* identifier;
        const char* bus_name;
        const char* object_path;
    } cases[] = {
        {"com.brelvane.reseller.desktop", "com.brelvane.reseller.desktop.SingleInstance",
         "/com/brelvane/reseller/desktop/SingleInstance"},
        {"com.my-app.desk-top", "com.my-app.desk-top.SingleInstance",
         "/com/my_app/desk_top/SingleInstance"},
        {"app", "app.SingleInstance", "/app/SingleInstance"},
        {".lead", ".lead.SingleInstance", "/lead/SingleInstance"},
    };
    for (const auto& c : cases) {
        auto names = single_instance::derive_bus_names(c.identifier);
        EXPECT_EQ(names.bus_name, c.bus_name);
        EXPECT_EQ(names.object_path, c.object_path);
    }
}

TEST(SessionBusAddress, EnvironmentThenRuntimeDirThenRunUser) {
    const auto env = testing_support::fake_environment;
    EXPECT_EQ(util::session_bus_address(env({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x/bus"},
                                              {"XDG_RUNTIME_DIR", "/run/user/7"}}), 7),
              "unix:path=/x/bus");
    // The space has to be escaped as %20 in a D-Bus address value.
    EXPECT_EQ(util::session_bus_address(env({{"XDG_RUNTIME_DIR", "/tmp/rt dir"}}), 7),
              "unix:path=/tmp/rt%20dir/bus");
    EXPECT_EQ(util::session_bus_address(env({}), 1000), "unix:path=/run/user/1000/bus");
}

}  // namespace
