#pragma once
// What the application's own files share: its internals, which the App owns,
// and the directory through which the bridge finds a request's window and
// a command's plug-in.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/app/app.h"
#include "shell/app/gtk/desktop_theme.h"
#include "shell/bridge/bridge_directory.h"
#include "shell/bridge/gtk/transports.h"
#include "shell/bridge/request_handler.h"
#include "shell/session/gtk/display_loss.h"
#include "shell/session/gtk/xsmp_client.h"
#include "shell/session/session_manager_client.h"
#include "shell/window/gtk/gtk_window_ops.h"
#include "shell/window/gtk/window_environment.h"
#include "shell/window/gtk/window_registry.h"
#include "util/glib_holders.h"
#include "util/owned_source.h"
#include "util/owned.h"

namespace shell {

// The bridge's look-ups, answered from the windows and the plug-ins.
class AppDirectory final : public BridgeDirectory {
public:
    AppDirectory(const WindowRegistry& registry, const App& app) : registry_(registry), app_(app) {}

    Sender sender_of(WebKitWebView* view) const override {
        ShellWindow* window = registry_.find_by_webview(view);
        return window ? Sender{window->label, &window->document} : Sender{};
    }
    Sender sender_named(const std::string& label) const override {
        ShellWindow* window = registry_.find(label);
        return window ? Sender{window->label, &window->document} : Sender{};
    }
    Plugin* plugin(const std::string& name) const override { return app_.find_plugin(name); }

private:
    const WindowRegistry& registry_;
    const App& app_;
};

struct App::Internals {
    explicit Internals(const App& app) : directory(registry, app) {}

    util::Owned<GMainLoop, g_main_loop_unref> loop;
    WindowRegistry registry;
    AppDirectory directory;
    std::unique_ptr<GtkWindowOps> ops;
    std::unique_ptr<RequestHandler> requests;
    std::unique_ptr<Transports> transports;
    util::GObjectPtr<WebKitWebContext> web_context;
    std::unique_ptr<WindowEnvironment> environment;
    std::unique_ptr<DesktopTheme> theme;
    std::string invoke_key;
    bool automation = false;
    bool automation_view_handed_out = false;
    // The windows come on the loop's first turn.
    util::OwnedSource ready;
    // The web views start once the first window is shown.
    std::string web_data_dir;
    bool web_started = false;
    util::OwnedSource web_start_idle;
    util::OwnedSource map_wait;
    GtkWindow* map_handler_window = nullptr;  // weak; the handler goes when the wait ends
    gulong map_handler = 0;
    std::vector<util::OwnedSource> end_signals;
    std::unique_ptr<DisplayLossWatch> display_watch;
    std::unique_ptr<SessionManagerClient> session_client;
    std::unique_ptr<XsmpClient> xsmp_client;
    util::OwnedSource close_idle;
    bool display_lost = false;
    enum class End { running, ending, ended } end = End::running;
};

// app_web_context.cpp: what start-up freed goes back to the system once
// `view` has loaded its first page.
void trim_memory_after_first_load(WebKitWebView* view);

// A start-up that cannot go on ends the process with the set-up status.
[[noreturn]] void fail_setup(const util::Error& error);

}  // namespace shell
