/*
 * Checks the session bus address derived from XDG_RUNTIME_DIR against real sockets in temporary
 * directories. The first test covers when an address is exported at all; the second hands the
 * exported text to GIO, so the escaping is judged by a real reader and not by comparing strings.
 * Both pass a fake environment and a fixed user id, which keeps the caller's own session out of
 * the result.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fake_environment.h"
#include "util/glib_holders.h"
#include "util/session_bus_address.h"

namespace {

namespace fs = std::filesystem;

// A listening-capable unix socket file at `path`, as a bus daemon leaves one.
void bind_socket(const fs::path& path) {
    // A failed assertion in this helper ends only the helper; the calling test goes on.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly smaller, which leaves room for the terminating zero that strcpy adds.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the socket file stays
}

TEST(SessionBusAddress, DerivedAddressIsExportedOnlyWhenItsSocketExists) {
    char pattern[] = "/tmp/bus-address-test.XXXXXX";
    const fs::path root = mkdtemp(pattern);
    fs::create_directories(root / "live");
    bind_socket(root / "live" / "bus");
    fs::create_directories(root / "spaced dir");
    bind_socket(root / "spaced dir" / "bus");
    fs::create_directories(root / "file");
    // The name is right but the type is not: existence alone must not be enough.
    std::ofstream(root / "file" / "bus") << "not a socket";
    fs::create_directories(root / "empty");

    const auto env = testing_support::fake_environment;
    const std::string live = (root / "live").string();
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<std::string> exported;
    } cases[] = {
        {{{"XDG_RUNTIME_DIR", live}}, "unix:path=" + live + "/bus"},
        {{{"XDG_RUNTIME_DIR", (root / "spaced dir").string()}},
         "unix:path=" + root.string() + "/spaced%20dir/bus"},
        // Set already: nothing to export, whatever the runtime directory holds.
        {{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/x/bus"}, {"XDG_RUNTIME_DIR", live}}, std::nullopt},
        {{{"XDG_RUNTIME_DIR", (root / "file").string()}}, std::nullopt},
        {{{"XDG_RUNTIME_DIR", (root / "empty").string()}}, std::nullopt},
        {{{"XDG_RUNTIME_DIR", (root / "missing").string()}}, std::nullopt},
        // No runtime directory at all: /run/user/<uid> of a user that has none.
        {{}, std::nullopt},
    };
    // The user id matters only where no runtime directory is given, making the fallback
    // /run/user/4000000000, a directory not expected to exist.
    for (const auto& c : cases) {
        EXPECT_EQ(util::derived_session_bus_address_to_export(env(c.variables), 4000000000u),
                  c.exported);
    }
    fs::remove_all(root);
}

// The derived address must name the socket whatever its directory is called:
// GIO, and the web process's sandbox after it, read the address back.
TEST(SessionBusAddress, DerivedAddressReachesTheSocketWhateverItsPath) {
    char pattern[] = "/tmp/bus-address-test.XXXXXX";
    const fs::path root = mkdtemp(pattern);
    // Comma, semicolon and equals sign have a meaning in D-Bus addresses, and "%25" already looks
    // escaped. Were its percent sign not escaped again, the reader would turn "d%25e" into "d%e"
    // and miss the socket.
    for (const std::string name : {"plain", "sp ace", "a,b;c=d%25e", "t\xc3\xa9st\\*"}) {
        const fs::path dir = root / name;
        fs::create_directories(dir);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (dir / "bus").c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Connecting needs a listening socket, but no accept: the kernel queues the connection, so
        // one thread can play both sides.
        ASSERT_EQ(listen(fd, 4), 0);
        auto exported = util::derived_session_bus_address_to_export(
            testing_support::fake_environment({{"XDG_RUNTIME_DIR", dir.string()}}), 4000000000u);
        ASSERT_TRUE(exported) << name;
        util::GErrorSlot error;
        auto stream = util::GObjectPtr<GIOStream>::adopt(
            g_dbus_address_get_stream_sync(exported->c_str(), nullptr, nullptr, error.out()));
        EXPECT_TRUE(stream) << name << ": " << *exported << ": " << error.message();
        close(fd);
    }
    fs::remove_all(root);
}

}  // namespace
