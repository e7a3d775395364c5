#pragma once
// What the program changes in its own environment, once, first of all:
// changing the environment is not thread-safe, and GIO starts threads. No GTK
// here: the launcher does this before the shell is loaded.

#include <string>

namespace shell {

// CASEMENT_AUTOMATION=true turns remote automation on. Otherwise the inspector
// server variables are removed before the web context exists: either would
// open a remote inspector port.
bool automation_requested();
void scrub_inspector_environment();

// DESKTOP_AUTOSTART_ID: the client ID that GNOME's session manager hands to
// a program it starts. Read once and removed from the environment, so that
// no program we start (a downloaded file's viewer, the browser) registers
// under our ID. Empty when unset.
std::string take_session_startup_id();

// The above but the last; a session bus found in the runtime directory is named for the
// libraries below us; and without a GPU, WebKit's DMA-BUF renderer is off.
void prepare_launch_environment();

}  // namespace shell
