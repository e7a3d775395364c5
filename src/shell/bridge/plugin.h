#pragma once
// A plug-in of the shell: hooks in the order plug-ins were added, and the
// page commands it offers under "plugin:<name>|<command>".

#include <string>
#include <string_view>

#include "shell/bridge/command_invocation.h"
#include "util/result.h"

namespace shell {

class App;
struct CommandInvocation;

class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::string name() const = 0;

    // During the build, on the main thread. An error fails the build.
    virtual util::Result<void> initialize(App&) { return util::success(); }
    // On the main thread, right after a window and its web view exist.
    virtual void on_window_created(App&, const std::string& /*label*/) {}
    // On the main thread, once the event loop has ended. When the display
    // has gone away (App::display_lost()), nothing may touch it.
    virtual void on_exit(App&) {}
    // On the main thread: the desktop session may end at any moment (the
    // session manager asked). What the plug-in keeps should reach the disk.
    virtual void on_session_ending(App&) {}

    // Page commands. The bridge asks handles_command() first and refuses
    // unknown commands itself; run_command() must answer exactly once, from
    // any thread.
    virtual bool handles_command(std::string_view /*command*/) const { return false; }
    virtual void run_command(CommandInvocation) {}
    // Asked before every navigation of a window's web view; false stops it.
    virtual bool allow_navigation(const std::string& /*label*/, const std::string& /*url*/) {
        return true;
    }
    // Page script of the plug-in, injected into every page; empty for none.
    virtual std::string page_script() const { return {}; }
};

}  // namespace shell
