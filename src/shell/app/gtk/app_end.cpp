// The run and its end: the loop, the close sequence of the windows, an end
// from outside (a signal, the session manager) or from the display going
// away, and what runs once after the loop.
#include "shell/app/app.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "shell/app/gtk/app_internals.h"
#include "shell/commands/window_commands.h"
#include "shell/threads/main_thread.h"

namespace shell {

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
        // Not a util::OwnedSource, which attaches to this thread's own
        // context: the end must run on the global one, the main loop's. No
        // one holds it, as this thread never returns and the process ends.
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
    in.close_idle = util::OwnedSource::idle([this] { return close_all_windows(), false; },
                                            G_PRIORITY_DEFAULT + 1);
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
    app->internals_->ready = util::OwnedSource::idle(
        [self = app.get()] {
            if (auto created = self->create_windows(); !created) fail_setup(created.error());
            return false;
        },
        G_PRIORITY_HIGH);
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
