// Dorrant: the reseller edition of "Plexo - Social Media AI" in a window of its own.
//
// This executable is the launcher, and small on purpose: loading GTK and
// WebKit takes longer than a whole hand-off. A later launch hands over to the
// running instance with GIO alone; only a launch that no instance takes loads
// the program (libdorrant.so) and runs it in this process.

#include <dlfcn.h>
#include <gio/gio.h>

#include <cstdio>
#include <string>

#include "config/configuration_record.h"
#include "shell/app/launch_environment.h"
#include "hand_over/hand_over.h"
#include "hand_over/launch_token.h"
#include "util/glib_holders.h"
#include "util/startup_trace.h"

namespace {

constexpr int kSetupFailed = 101;

// The running instance took this launch (or was given it and is not
// answering, as a hung instance would; a launch never waits twice).
bool handed_over(int argc, char** argv) {
    // Unset means no bus: asking GIO for one would make it try to autolaunch one.
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
    // GIO's shared connection, which the program goes on using. Held until
    // the process ends; losing the bus must not end the process.
    static GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection) return false;
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    const auto names = single_instance::derive_bus_names(config::kApplicationIdentifier);
    if (!g_dbus_is_name(names.bus_name.c_str()) || !g_variant_is_object_path(names.object_path.c_str()))
        return false;
    return single_instance::hand_over(connection, names, single_instance::read_launch_token(),
                                      single_instance::argument_vector_for_bus(argc, argv),
                                      single_instance::own_working_directory()) ==
           single_instance::HandOver::Given;
}

// In a build tree the program lies beside the launcher; installed, in the
// package's private library directory. Both are found from where this
// executable is, never from the environment.
std::string program_path(const std::string& launcher_dir) {
    std::string beside = launcher_dir + "/libdorrant.so";
    if (g_file_test(beside.c_str(), G_FILE_TEST_IS_REGULAR)) return beside;
    return launcher_dir + "/" DORRANT_PROGRAM_FROM_BINDIR;
}

}  // namespace

int main(int argc, char** argv) {
    util::trace_stage("main");
    // First of all: changing the environment is unsafe once threads run.
    shell::prepare_launch_environment();
    const std::string session_startup_id = shell::take_session_startup_id();
    if (handed_over(argc, argv)) {
        util::trace_stage("handed-over");
        return 0;
    }
    util::trace_stage("no-hand-off");
    // Never a relative path: dlopen() would take it from the working directory.
    const util::GCharPtr self(g_file_read_link("/proc/self/exe", nullptr));
    if (!self || !g_path_is_absolute(self.get())) {
        std::fprintf(stderr, "cannot load the program: this executable's path is unknown\n");
        return kSetupFailed;
    }
    const util::GCharPtr launcher_dir(g_path_get_dirname(self.get()));
    const std::string path = program_path(launcher_dir.get());
    void* program = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!program) {
        std::fprintf(stderr, "cannot load the program: %s\n", dlerror());
        return kSetupFailed;
    }
    using ProgramMain = int (*)(int, char**, const char*);
    auto program_main = reinterpret_cast<ProgramMain>(dlsym(program, "dorrant_program_main"));
    if (!program_main) {
        std::fprintf(stderr, "cannot load the program: %s\n", dlerror());
        return kSetupFailed;
    }
    util::trace_stage("loaded");
    return program_main(argc, argv, session_startup_id.c_str());
}
