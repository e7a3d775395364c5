// The application's deferred start-up: the windows on the loop's first turn,
// their web views once the first shown window is mapped, so that it appears
// before WebKit starts.
#include "shell/app/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "shell/app/gtk/app_internals.h"
#include "shell/app/gtk/window_factory.h"
#include "shell/app/launch_environment.h"
#include "util/startup_trace.h"
#include "util/user_dirs.h"

namespace shell {

void fail_setup(const util::Error& error) {
    std::fprintf(stderr, "Failed to setup app: %s\n", error.description.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

util::Result<void> App::create_windows() {
    Internals& in = *internals_;
    auto data_root = util::data_dir(util::process_environment(), util::user_database_home());
    if (!data_root) return util::Error{"no home directory for the web view data"};
    in.web_data_dir = *data_root + "/" + record_->identifier;
    util::trace_stage("ready");

    std::vector<std::string> plugin_scripts;
    for (const auto& plugin : plugins_)
        if (auto script = plugin->page_script(); !script.empty()) plugin_scripts.push_back(script);

    // The web context comes once the windows are on screen.
    in.environment = std::unique_ptr<WindowEnvironment>(new WindowEnvironment{
        *record_, nullptr, *in.transports,
        std::move(plugin_scripts), in.invoke_key, in.automation, detect_acceleration(in.automation),
        [this](const std::string& label) { close_window(label); },
        [this](const std::string& label, const std::string& url) {
            for (const auto& plugin : plugins_)
                if (!plugin->allow_navigation(label, url)) return false;
            return true;
        }});

    GtkWindow* first_shown = nullptr;
    for (const auto& entry : record_->app.windows) {
        if (!entry.create) continue;
        auto window = create_window_from_entry(entry, *in.environment, in.registry);
        if (!window) return window.error();
        GtkWindow* shown = entry.visible ? (*window)->window : nullptr;
        if (!first_shown) first_shown = shown;
        in.registry.insert(std::move(window).value());
        // Restored before it is shown: the window appears where it belongs,
        // and a first record takes the position it was given, not wherever
        // the window system has got to by then.
        for (const auto& plugin : plugins_) plugin->on_window_created(*this, entry.label);
        if (shown) gtk_widget_show_all(GTK_WIDGET(shown));
    }
    start_web_views_once_shown(first_shown);
    return util::success();
}

namespace {

// Long enough for a window manager to map a window; a window that never maps
// (one started minimised, say) must not hold the page back for longer.
constexpr std::chrono::milliseconds kMapWait{300};

}  // namespace

void App::start_web_views_once_shown(GtkWindow* window) {
    Internals& in = *internals_;
    if (!window) {
        in.web_start_idle = util::OwnedSource::idle([this] { return start_web_views(), false; });
        return;
    }
    in.map_handler_window = window;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&in.map_handler_window));
    in.map_handler = g_signal_connect_swapped(
        window, "map-event", G_CALLBACK(+[](App* app, GdkEvent*) -> gboolean {
            app->first_window_shown();
            return FALSE;
        }), this);
    in.map_wait = util::OwnedSource::timeout(kMapWait, [this] { return first_window_shown(), false; });
}

void App::first_window_shown() {
    Internals& in = *internals_;
    in.map_wait.reset();
    if (in.map_handler_window) {
        g_signal_handler_disconnect(in.map_handler_window, in.map_handler);
        g_object_remove_weak_pointer(G_OBJECT(in.map_handler_window),
                                     reinterpret_cast<gpointer*>(&in.map_handler_window));
        in.map_handler_window = nullptr;
    }
    // Below GTK's redraw priority: the window paints its background first.
    if (!in.web_started && !in.web_start_idle)
        in.web_start_idle = util::OwnedSource::idle([this] { return start_web_views(), false; });
}

void App::start_web_views() {
    Internals& in = *internals_;
    if (in.web_started) return;
    in.web_started = true;
    util::trace_stage("web-start");
    if (auto created = create_web_views(); !created) fail_setup(created.error());
}

util::Result<void> App::create_web_views() {
    Internals& in = *internals_;
    if (auto context = create_web_context(); !context) return context.error();

    bool first_view = false;
    for (const auto& entry : record_->app.windows) {
        if (!entry.create) continue;
        // A window closed before its page came is left closed.
        ShellWindow* window = in.registry.find(entry.label);
        if (!window) continue;
        if (auto attached = attach_web_view(entry, *in.environment, *window); !attached)
            return attached.error();
        if (first_view) continue;
        first_view = true;
        trim_memory_after_first_load(window->webview);
    }
    return util::success();
}

}  // namespace shell
