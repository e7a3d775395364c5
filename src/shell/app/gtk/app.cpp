// The application's assembly: the toolkit, the plug-ins in their order, the
// bridge, and what may end the run (signals, the display, the session
// manager). Start-up goes on in app_start.cpp, the run ends in app_end.cpp.
#include "shell/app/app.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <utility>

#include "shell/app/builtin_facilities.h"
#include "shell/app/gtk/accessible_application.h"
#include "shell/app/gtk/app_internals.h"
#include "shell/app/launch_environment.h"
#include "shell/bridge/invoke_key.h"
#include "shell/commands/window_commands.h"
#include "shell/page/page_scripts.h"
#include "shell/threads/main_thread.h"
#include "util/glib_holders.h"
#include "util/session_bus.h"
#include "util/startup_trace.h"

namespace shell {

AppBuilder& AppBuilder::add_plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

App::App() : internals_(std::make_unique<Internals>(*this)) {}

App::~App() {
    // The web context may outlive us (its views hold it); its handlers use us.
    if (internals_->web_context)
        g_signal_handlers_disconnect_by_data(internals_->web_context.get(), this);
    // Windows go before the objects their handlers use.
    while (!internals_->registry.empty()) {
        auto labels = internals_->registry.labels();
        if (labels.empty()) break;
        internals_->registry.remove(labels.front());
    }
    // The main-loop sources go with the internals: none runs after us.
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

    in.requests = std::make_unique<RequestHandler>(app->record_, in.invoke_key, in.directory);
    in.transports = std::make_unique<Transports>(*in.requests, in.directory);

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
        in.end_signals.push_back(util::OwnedSource::unix_signal(signal_number, [app = app.get()] {
            app->close_all_windows_after_pending_events();
        }));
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

}  // namespace shell
