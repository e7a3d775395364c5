#include "shell/app/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/app/builtin_facilities.h"
#include "shell/app/gtk/accessible_application.h"
#include "shell/app/gtk/desktop_theme.h"
#include "shell/app/gtk/window_factory.h"
#include "shell/app/launch_environment.h"
#include "shell/commands/window_commands.h"
#include "shell/bridge/gtk/transports.h"
#include "shell/bridge/invoke_key.h"
#include "shell/bridge/request_handler.h"
#include "shell/downloads/gtk/downloads.h"
#include "shell/page/gtk/web_context.h"
#include "shell/page/page_scripts.h"
#include "shell/session/gtk/display_loss.h"
#include "shell/session/session_manager_client.h"
#include "shell/spelling/gtk/spelling.h"
#include "shell/threads/main_thread.h"
#include "shell/window/gtk/gtk_window_ops.h"
#include "shell/session/gtk/xsmp_client.h"
#include "util/glib_holders.h"
#include "util/session_bus.h"
#include "util/session_bus_address.h"
#include "util/startup_trace.h"
#include "util/user_dirs.h"

namespace shell {

struct App::Internals {
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop{nullptr, g_main_loop_unref};
    WindowRegistry registry;
    std::unique_ptr<GtkWindowOps> ops;
    std::unique_ptr<RequestHandler> requests;
    std::unique_ptr<Transports> transports;
    util::GObjectPtr<WebKitWebContext> web_context;
    std::unique_ptr<WindowEnvironment> environment;
    std::unique_ptr<DesktopTheme> theme;
    std::string invoke_key;
    bool automation = false;
    bool automation_view_handed_out = false;
    // The web views start once the first window is shown.
    std::string web_data_dir;
    bool web_started = false;
    guint web_start_idle = 0;
    guint map_wait = 0;
    GtkWindow* map_handler_window = nullptr;  // weak; the handler goes when the wait ends
    gulong map_handler = 0;
    std::unique_ptr<DisplayLossWatch> display_watch;
    std::unique_ptr<SessionManagerClient> session_client;
    std::unique_ptr<XsmpClient> xsmp_client;
    guint close_idle = 0;
    bool display_lost = false;
    enum class End { running, ending, ended } end = End::running;
};


AppBuilder& AppBuilder::add_plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

App::App() : internals_(std::make_unique<Internals>()) {}

App::~App() {
    if (internals_->close_idle) g_source_remove(internals_->close_idle);
    // The web context may outlive us (its views hold it); its handlers use us.
    if (internals_->web_context)
        g_signal_handlers_disconnect_by_data(internals_->web_context.get(), this);
    // Windows go before the objects their handlers use.
    while (!internals_->registry.empty()) {
        auto labels = internals_->registry.labels();
        if (labels.empty()) break;
        internals_->registry.remove(labels.front());
    }
}

WindowOps& App::window_ops() { return *internals_->ops; }

Plugin* App::find_plugin(const std::string& name) const {
    for (const auto& plugin : plugins_)
        if (plugin->name() == name) return plugin.get();
    return nullptr;
}

util::Result<void> App::init_toolkit() {
    util::session_bus();  // before any library below us opens it with its defaults
    // GTK sees no command-line arguments: the program takes no options.
    int argc = 1;
    char program[] = "dorrant";
    char* args[] = {program, nullptr};
    char** argv = args;
    util::GErrorSlot gtk_error;
    if (!gtk_init_with_args(&argc, &argv, nullptr, nullptr, nullptr, gtk_error.out()))
        return util::Error{gtk_error ? gtk_error.message() : "cannot open display"};
    util::trace_stage("gtk");
    return util::success();
}

util::Result<std::unique_ptr<App>> App::build(
    AppBuilder builder, std::shared_ptr<const config::ConfigurationRecord> record) {
    std::unique_ptr<App> app(new App());
    Internals& in = *app->internals_;
    app->record_ = std::move(record);

    in.automation = automation_requested();
    // The identifier names the program to the desktop (the Wayland app id and
    // WM_CLASS instance), so that docks group the window under its launcher.
    g_set_prgname(app->record_->identifier.c_str());
    gdk_set_program_class(app->record_->product_name.c_str());
    g_set_application_name(app->record_->product_name.c_str());  // names our notifications
    name_accessible_application(app->record_->product_name.c_str());  // and screen readers' list
    in.loop.reset(g_main_loop_new(nullptr, FALSE));
    main_thread::start();

    auto key = generate_invoke_key();
    if (!key) return key.error();
    in.invoke_key = std::move(key).value();

    // Built-in facilities first, then the program's plug-ins in the order added.
    auto facility_scripts = builtin_plugin_scripts();
    if (!facility_scripts) return facility_scripts.error();
    in.ops = std::make_unique<GtkWindowOps>(
        in.registry, [app = app.get()](const std::string& label) { app->close_window(label); });
    app->plugins_.push_back(std::make_unique<ScriptOnlyFacility>("path", (*facility_scripts)[0]));
    app->plugins_.push_back(std::make_unique<ScriptOnlyFacility>("event", (*facility_scripts)[1]));
    app->plugins_.push_back(
        std::make_unique<WindowCommands>(*in.ops, worker_runner(), (*facility_scripts)[2]));
    for (auto& plugin : builder.take_plugins()) app->plugins_.push_back(std::move(plugin));

    in.requests = std::make_unique<RequestHandler>(
        app->record_, in.invoke_key,
        [app = app.get()](const std::string& name) { return app->find_plugin(name); });
    in.transports = std::make_unique<Transports>(
        *in.requests,
        [&registry = in.registry](WebKitWebView* view) -> std::string {
            ShellWindow* window = registry.find_by_webview(view);
            return window ? window->label : "";
        },
        [&registry = in.registry](const std::string& label) -> const CommittedDocument* {
            ShellWindow* window = registry.find(label);
            return window ? &window->document : nullptr;
        });

    for (auto& plugin : app->plugins_) {
        auto initialized = plugin->initialize(*app);
        if (!initialized)
            return util::Error{"plugin " + plugin->name() + " failed to initialize: " +
                               initialized.error().description};
        util::trace_stage(("plugin " + plugin->name()).c_str());
    }
    in.theme = std::make_unique<DesktopTheme>(util::session_bus());

    // SIGTERM, SIGINT and SIGHUP (the terminal it ran in was closed) end the
    // program as closing its windows would, so the window state is saved as
    // at any orderly end.
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(signal_number, [](gpointer data) -> gboolean {
            static_cast<App*>(data)->close_all_windows_after_pending_events();
            return G_SOURCE_CONTINUE;
        }, app.get());
    }
    in.display_watch = std::make_unique<DisplayLossWatch>(
        gdk_display_get_default(), [app = app.get()] { app->on_display_lost(); },
        [app = app.get()] { app->end_inside(); });
    auto save_now = [app = app.get()] {
        for (const auto& plugin : app->plugins_) plugin->on_session_ending(*app);
    };
    auto end = [app = app.get()] { app->close_all_windows_after_pending_events(); };
    in.session_client = std::make_unique<SessionManagerClient>(
        util::session_bus(), app->record_->identifier, builder.session_startup_id(),
        SessionManagerClient::Handlers{save_now, end});
    // Speaks only where GNOME's manager is not on the bus.
    in.xsmp_client = std::make_unique<XsmpClient>(util::session_bus(), XsmpClient::Handlers{save_now, end});
    return app;
}

bool App::display_lost() const { return internals_->display_lost; }

void App::on_display_lost() {
    Internals& in = *internals_;
    in.display_lost = true;
    g_main_loop_quit(in.loop.get());
}

void App::end_inside() {
    Internals& in = *internals_;
    in.display_lost = true;
    // GTK calls Xlib and logs its connection's loss on the main thread; any
    // other caller (a library's own connection) waits here while the main
    // thread ends.
    if (!main_thread::is_main_thread()) {
        g_idle_add_full(G_PRIORITY_HIGH, [](gpointer data) -> gboolean {
            static_cast<App*>(data)->end_inside();
            return G_SOURCE_REMOVE;
        }, this, nullptr);
        for (;;) pause();
    }
    // Ending already (a hook met the dead display): what is done is done.
    if (in.end == Internals::End::running) end_run();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

void App::close_window(const std::string& label) {
    Internals& in = *internals_;
    ShellWindow* window = in.registry.find(label);
    if (!window) return;
    auto listeners = window->listeners;
    for (auto& listener : listeners) listener->on_close_requested();
    // Nothing in this program vetoes a close.
    in.registry.remove(label);
    // The last window is gone: the exit request, which nothing vetoes.
    if (in.registry.empty()) g_main_loop_quit(in.loop.get());
}

void App::close_all_windows() {
    Internals& in = *internals_;
    auto labels = in.registry.labels();
    if (labels.empty()) {
        g_main_loop_quit(in.loop.get());
        return;
    }
    for (const auto& label : labels) close_window(label);
}

void App::close_all_windows_after_pending_events() {
    Internals& in = *internals_;
    if (in.close_idle) return;
    // Just below GDK's event source, which is ready while events wait.
    in.close_idle = g_idle_add_full(G_PRIORITY_DEFAULT + 1, [](gpointer data) -> gboolean {
        auto* app = static_cast<App*>(data);
        app->internals_->close_idle = 0;
        app->close_all_windows();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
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

// Tags the one-shot trim handler, so that it can remove itself.
char trim_tag;

[[noreturn]] void fail_setup(const util::Error& error) {
    std::fprintf(stderr, "Failed to setup app: %s\n", error.description.c_str());
    std::fflush(stderr);
    std::_Exit(101);
}

// Long enough for a window manager to map a window; a window that never maps
// (one started minimised, say) must not hold the page back for longer.
constexpr guint kMapWaitMs = 300;

}  // namespace

void App::start_web_views_once_shown(GtkWindow* window) {
    Internals& in = *internals_;
    if (!window) {
        in.web_start_idle = g_idle_add(start_web_views, this);
        return;
    }
    in.map_handler_window = window;
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&in.map_handler_window));
    in.map_handler = g_signal_connect_swapped(
        window, "map-event", G_CALLBACK(+[](App* app, GdkEvent*) -> gboolean {
            app->first_window_shown();
            return FALSE;
        }), this);
    in.map_wait = g_timeout_add(kMapWaitMs, [](gpointer data) -> gboolean {
        auto* app = static_cast<App*>(data);
        app->internals_->map_wait = 0;
        app->first_window_shown();
        return G_SOURCE_REMOVE;
    }, this);
}

void App::first_window_shown() {
    Internals& in = *internals_;
    if (in.map_wait) g_source_remove(std::exchange(in.map_wait, 0));
    if (in.map_handler_window) {
        g_signal_handler_disconnect(in.map_handler_window, in.map_handler);
        g_object_remove_weak_pointer(G_OBJECT(in.map_handler_window),
                                     reinterpret_cast<gpointer*>(&in.map_handler_window));
        in.map_handler_window = nullptr;
    }
    // Below GTK's redraw priority: the window paints its background first.
    if (!in.web_started && !in.web_start_idle) in.web_start_idle = g_idle_add(start_web_views, this);
}

int App::start_web_views(void* data) {
    auto* app = static_cast<App*>(data);
    Internals& in = *app->internals_;
    in.web_start_idle = 0;
    if (in.web_started) return G_SOURCE_REMOVE;
    in.web_started = true;
    util::trace_stage("web-start");
    if (auto created = app->create_web_views(); !created) fail_setup(created.error());
    return G_SOURCE_REMOVE;
}

util::Result<void> App::create_web_views() {
    Internals& in = *internals_;
    auto context = create_web_context(in.web_data_dir, in.automation);
    if (!context) return context.error();
    in.web_context = std::move(context).value();
    // Before the first web view: downloads and spell checking are the context's.
    attach_downloads(in.web_context.get());
    configure_spelling(in.web_context.get());
    util::trace_stage("web-context");
    in.transports->attach_context(in.web_context.get());
    in.environment->web_context = in.web_context.get();

    if (in.automation) {
        g_signal_connect(in.web_context.get(), "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, App* app) {
                             g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
                             webkit_application_info_set_name(info, "dorrant");
                             const auto& v = app->record_->package.version;
                             webkit_application_info_set_version(info, v.major, v.minor, v.patch);
                             webkit_automation_session_set_application_info(session, info);
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, App* app) -> WebKitWebView* {
                                                  // The session drives the main web view; it never gets a second one.
                                                  Internals& in = *app->internals_;
                                                  if (in.automation_view_handed_out) return nullptr;
                                                  ShellWindow* main = in.registry.find("main");
                                                  if (!main || !main->webview) return nullptr;
                                                  in.automation_view_handed_out = true;
                                                  return main->webview;
                                              }),
                                              app);
                         }),
                         this);
    }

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
        // What start-up freed (the record's parse, the scripts, WebKit's own
        // set-up) goes back to the system once the first page has loaded.
        g_signal_connect(window->webview, "load-changed",
                         G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer) {
                             if (event != WEBKIT_LOAD_FINISHED) return;
                             malloc_trim(0);
                             g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0,
                                                                  nullptr, nullptr, &trim_tag);
                         }),
                         &trim_tag);
    }
    return util::success();
}

void App::pre_exit_cleanup() {
    // Posts are refused from here on, and queries still waiting wake with an
    // error, so that no worker stays blocked on the main thread.
    main_thread::stop();
    workers().shutdown();
    // The workers are gone: what they posted in vain is released here.
    main_thread::discard_refused();
    std::fflush(stdout);
    std::fflush(stderr);
}

void App::run(std::unique_ptr<App> app) {
    // The ready event, on the loop's first turn.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) {
            auto* self = static_cast<App*>(data);
            if (auto created = self->create_windows(); !created) fail_setup(created.error());
            return G_SOURCE_REMOVE;
        },
        app.get(), nullptr);
    g_main_loop_run(app->internals_->loop.get());
    app->end_run();
    if (app->internals_->display_lost) {
        // The windows and the web views are left to the process's end:
        // destroying them would talk to the dead display. The run ended in
        // order and lost nothing, so the status is that of any orderly end.
        std::_Exit(0);
    }
    app.reset();
    std::exit(0);
}

void App::end_run() {
    Internals& in = *internals_;
    if (in.end != Internals::End::running) return;
    in.end = Internals::End::ending;
    // The exit hooks run on the main thread, where window operations still run
    // at once. They run in the reverse order of the plug-ins, as teardown
    // does: the window state is written before the single-instance name is
    // released, so that a launch that gets the name reads the new file.
    for (auto plugin = plugins_.rbegin(); plugin != plugins_.rend(); ++plugin) (*plugin)->on_exit(*this);
    // Everything is saved: the session manager may go on.
    if (in.session_client) in.session_client->finish();
    if (in.xsmp_client) in.xsmp_client->finish();
    // No command runs after this, so the shell can go.
    pre_exit_cleanup();
    in.end = Internals::End::ended;
}

}  // namespace shell
