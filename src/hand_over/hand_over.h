#pragma once
// A later launch hands itself to the running instance: Activate with its
// launcher's token, then ExecuteCallback with its arguments and working
// directory, both on one connection so that the instance pairs them. GIO
// only: the launcher uses it before GTK or WebKit are loaded.

#include <gio/gio.h>

#include <string>
#include <vector>

#include "shell/window/activation_token.h"
#include "hand_over/bus_names.h"

namespace single_instance {

// How long a later launch waits for the running instance to answer, so that a
// hung instance cannot hang every later launch.
inline constexpr int kHandOffTimeoutMs = 10000;

enum class HandOver {
    Given,       // an instance owns the name; it answered, failed or timed out
    NoInstance,  // nobody owns the name (it is never started on demand)
};

HandOver hand_over(GDBusConnection* connection, const BusNames& names,
               const shell::ActivationToken& token, const std::vector<std::string>& argv,
               const std::string& cwd);

// main()'s argument vector (program name first), each argument repaired to
// UTF-8 as D-Bus requires; and this process's working directory ("" when
// unreadable or not UTF-8). A later launch sends both.
std::vector<std::string> argument_vector_for_bus(int argc, const char* const* argv);
std::string own_working_directory();

}  // namespace single_instance
