#pragma once
// Casement's application: GTK and the event loop, the plug-ins, the windows
// created from the configuration record, and the way the process ends.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/configuration_record.h"
#include "shell/bridge/plugin.h"
#include "shell/window/window_ops.h"
#include "util/result.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GDBusConnection GDBusConnection;

namespace shell {

class AppBuilder {
public:
    AppBuilder& add_plugin(std::unique_ptr<Plugin> plugin);
    std::vector<std::unique_ptr<Plugin>> take_plugins() { return std::move(plugins_); }
    // The launcher took it from the environment (take_session_startup_id()).
    AppBuilder& set_session_startup_id(std::string id) {
        session_startup_id_ = std::move(id);
        return *this;
    }
    const std::string& session_startup_id() const { return session_startup_id_; }

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::string session_startup_id_;
};

class App {
public:
    // Initialises GTK on the calling thread, which becomes the main thread.
    // The error's description is the toolkit's. Call it once, before build().
    static util::Result<void> init_toolkit();

    // Creates the shell and runs the plug-ins' initialisation.
    static util::Result<std::unique_ptr<App>> build(AppBuilder builder,
                                                    std::shared_ptr<const config::ConfigurationRecord> record);
    ~App();

    // Runs the event loop and ends the process with the loop's status.
    [[noreturn]] static void run(std::unique_ptr<App> app);

    const config::ConfigurationRecord& config() const { return *record_; }
    WindowOps& window_ops();
    Plugin* find_plugin(const std::string& name) const;

    // Main thread, before an early or normal exit: refuses work posted to the
    // main loop, fails the page commands still queued, waits for the running
    // ones, and flushes the standard streams. Nothing runs a command after it.
    void pre_exit_cleanup();

    // Main thread: the close sequence of a window. Listeners are told, the
    // window and its web view are destroyed, and the loop ends when no
    // window is left.
    void close_window(const std::string& label);
    // Closes every window (or, before any exists, ends the loop).
    void close_all_windows();
    // The same, once the window system's events already queued have been
    // handled: an ending that comes from outside (a signal, the session
    // manager) right after a move must not save the place the window left.
    void close_all_windows_after_pending_events();

    // The display has gone away: true from then on. Nothing may touch it.
    bool display_lost() const;

    struct Internals;

private:
    App();
    // Builds and shows the windows; their web views follow once the first
    // shown window is mapped, so that it appears before WebKit starts.
    util::Result<void> create_windows();
    void start_web_views_once_shown(GtkWindow* window);
    void first_window_shown();
    void start_web_views();
    util::Result<void> create_web_views();
    // The run's web context, with what belongs to it (downloads, spell
    // checking, the bridge's schemes, automation), before the first web view.
    util::Result<void> create_web_context();
    // The run's end after the loop: the plug-ins' exit hooks (the window
    // state is saved, the single-instance name released), the answer to
    // the session manager, the pre-exit clean-up. Runs once.
    void end_run();
    // The display is gone: the loop ends without closing the windows, which
    // would touch it.
    void on_display_lost();
    // The display is gone, found inside Xlib or GDK, which must not be
    // returned to: the end runs from here and the process ends.
    [[noreturn]] void end_inside();

    std::shared_ptr<const config::ConfigurationRecord> record_;
    // Plug-ins hold references into the internals (window operations, the
    // pool's commands), so they are declared after them and destroyed first.
    std::unique_ptr<Internals> internals_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
};

}  // namespace shell
