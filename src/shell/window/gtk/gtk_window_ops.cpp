/*
 * Turns window operations into closures that look the window up by label and act on it through
 * GTK. Reads go through query(), which waits for the value; changes go through change(), or
 * straight to post() for a close. Closures from other threads share one queue, so a worker that
 * changes a window and then reads it has the two run in that order. The lookup happens inside the
 * closure because the window may go while the closure waits. GTK counts in logical pixels, so
 * sizes and positions are multiplied by the scale factor on the way out and divided by it on the
 * way in.
 */
#include "shell/window/gtk/gtk_window_ops.h"

#include "shell/threads/main_thread.h"
#include "shell/window/gtk/window_activation.h"

#include <utility>
#include <vector>

namespace shell {

// Blocks a worker until the main loop has run `read`. The value comes back as a T of its own, not
// as a view into the ShellWindow, which the main thread may change or destroy as soon as the
// closure ends.
template <typename T>
util::Result<T> GtkWindowOps::query(const std::string& label, std::function<T(ShellWindow&)> read) {
    return main_thread::query<T>([this, label, read = std::move(read)]() -> util::Result<T> {
        ShellWindow* window = registry_.find(label);
        // A window that is gone gives no reply.
        if (!window) return util::Error{kReceiveFailed};
        return read(*window);
    });
}

// Success means that the change was accepted, not that it took effect: from another thread it is
// still queued on return, and a label without a window is skipped silently. The closure holds its
// own copy of the label because the caller's string may be gone by the time it runs.
util::Result<void> GtkWindowOps::change(const std::string& label,
                                        std::function<void(ShellWindow&)> apply) {
    return main_thread::run_or_post([this, label, apply = std::move(apply)] {
        if (ShellWindow* window = registry_.find(label)) apply(*window);
    });
}

util::Result<InnerSize> GtkWindowOps::inner_size(const std::string& label) {
    return query<InnerSize>(label, [](ShellWindow& w) {
        // The recorded size wins once there is one. Until then GTK's logical size is scaled up:
        // 800 x 600 at scale 2 gives 1600 x 1200.
        if (w.has_geometry) return w.size;
        int width = 0, height = 0, s = w.scale();
        gtk_window_get_size(w.window, &width, &height);
        return InnerSize{static_cast<uint32_t>(width * s), static_cast<uint32_t>(height * s)};
    });
}

util::Result<OuterPosition> GtkWindowOps::outer_position(const std::string& label) {
    return query<OuterPosition>(label, [](ShellWindow& w) {
        // Three sources in order: the recorded position, then the one last asked for through
        // set_outer_position(), and only then GTK's own answer, scaled up.
        if (w.has_geometry) return w.position;
        if (w.requested_position) return *w.requested_position;
        int x = 0, y = 0, s = w.scale();
        gtk_window_get_position(w.window, &x, &y);
        return OuterPosition{x * s, y * s};
    });
}

util::Result<bool> GtkWindowOps::is_maximized(const std::string& label) {
    return query<bool>(label, [](ShellWindow& w) { return w.maximized; });
}

util::Result<bool> GtkWindowOps::is_minimized(const std::string& label) {
    return query<bool>(label, [](ShellWindow& w) { return w.iconified; });
}

util::Result<bool> GtkWindowOps::is_visible(const std::string& label) {
    // This is the widget's show/hide flag, so a minimised window still counts as visible.
    return query<bool>(label, [](ShellWindow& w) { return gtk_widget_get_visible(GTK_WIDGET(w.window)) != FALSE; });
}

util::Result<bool> GtkWindowOps::is_decorated(const std::string& label) {
    return query<bool>(label, [](ShellWindow& w) { return gtk_window_get_decorated(w.window) != FALSE; });
}

util::Result<bool> GtkWindowOps::is_fullscreen(const std::string& label) {
    return query<bool>(label, [](ShellWindow& w) { return w.fullscreen; });
}

util::Result<bool> GtkWindowOps::is_page_fullscreen(const std::string& label) {
    return query<bool>(label, [](ShellWindow& w) { return w.page_fullscreen; });
}

util::Result<std::vector<MonitorArea>> GtkWindowOps::monitors() {
    return main_thread::query<std::vector<MonitorArea>>([]() -> util::Result<std::vector<MonitorArea>> {
        std::vector<MonitorArea> areas;
        GdkDisplay* display = gdk_display_get_default();
        // Having no display is not an error: the caller gets an empty list.
        if (!display) return areas;
        for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            GdkRectangle geometry;
            gdk_monitor_get_geometry(monitor, &geometry);
            int s = gdk_monitor_get_scale_factor(monitor);
            // Each monitor is scaled by its own factor: one that is 1920 logical pixels wide at
            // scale 2 is reported as 3840.
            areas.push_back(MonitorArea{geometry.x * s, geometry.y * s, geometry.width * s,
                                        geometry.height * s});
        }
        return areas;
    });
}

util::Result<void> GtkWindowOps::set_outer_position(const std::string& label, OuterPosition p) {
    return change(label, [p](ShellWindow& w) {
        int s = w.scale();
        gtk_window_move(w.window, p.x / s, p.y / s);
        // Records the position after rounding to whole logical pixels, so that outer_position()
        // reports what was really asked of GTK. At scale 2, x = 101 moves the window to logical 50
        // and records 100. Once real geometry is known, the request is no longer recorded.
        if (!w.has_geometry) w.requested_position = OuterPosition{p.x / s * s, p.y / s * s};
    });
}

util::Result<void> GtkWindowOps::set_inner_size(const std::string& label, InnerSize size) {
    return change(label, [size](ShellWindow& w) {
        int s = w.scale();
        // GTK accepts only sizes above zero. At scale 2 a width of 1 divides to 0 and is raised to
        // 1.
        gtk_window_resize(w.window, std::max<int>(1, static_cast<int>(size.width / s)),
                          std::max<int>(1, static_cast<int>(size.height / s)));
    });
}

util::Result<void> GtkWindowOps::set_decorations(const std::string& label, bool on) {
    return change(label, [on](ShellWindow& w) { gtk_window_set_decorated(w.window, on); });
}

util::Result<void> GtkWindowOps::set_fullscreen(const std::string& label, bool on) {
    return change(label, [on](ShellWindow& w) {
        if (on)
            gtk_window_fullscreen(w.window);
        else
            gtk_window_unfullscreen(w.window);
    });
}

util::Result<void> GtkWindowOps::show(const std::string& label) {
    // The window only: its children keep their own visibility (after a crash
    // either the message or the web view is hidden).
    return change(label, [](ShellWindow& w) { gtk_widget_show(GTK_WIDGET(w.window)); });
}

util::Result<void> GtkWindowOps::hide(const std::string& label) {
    return change(label, [](ShellWindow& w) { gtk_widget_hide(GTK_WIDGET(w.window)); });
}

util::Result<void> GtkWindowOps::maximize(const std::string& label) {
    // Three idle steps, so that a window that is not resizable can still be
    // maximised: allow resizing, maximise, put the setting back.
    return change(label, [this, label](ShellWindow&) {
        // Drops the steps of earlier calls that are no longer pending; otherwise the vector would
        // grow with every call.
        std::erase_if(maximize_steps_, [](const util::OwnedSource& step) { return !step.pending(); });
        auto step = [this, label](std::function<void(ShellWindow&)> apply) {
            // Each step looks the window up again, since it may close between two idle steps. The
            // source is kept in maximize_steps_ because the step uses this object.
            maximize_steps_.push_back(util::OwnedSource::idle([this, label, apply = std::move(apply)] {
                if (ShellWindow* w = registry_.find(label)) apply(*w);
                return false;
            }));
        };
        step([](ShellWindow& w) { gtk_window_set_resizable(w.window, TRUE); });
        step([](ShellWindow& w) { gtk_window_maximize(w.window); });
        // Reads w.resizable when the step runs, so a setting changed since maximize() was called
        // is the one put back.
        step([](ShellWindow& w) { gtk_window_set_resizable(w.window, w.resizable); });
    });
}

util::Result<void> GtkWindowOps::unmaximize(const std::string& label) {
    return change(label, [](ShellWindow& w) { gtk_window_unmaximize(w.window); });
}

util::Result<void> GtkWindowOps::minimize(const std::string& label) {
    return change(label, [](ShellWindow& w) { gtk_window_iconify(w.window); });
}

util::Result<void> GtkWindowOps::unminimize(const std::string& label) {
    return change(label, [](ShellWindow& w) { gtk_window_deiconify(w.window); });
}

util::Result<void> GtkWindowOps::focus(const std::string& label) {
    return change(label, [](ShellWindow& w) {
        // Presenting would also show a hidden window and restore a minimised one, so those are
        // left alone.
        if (!w.iconified && gtk_widget_get_visible(GTK_WIDGET(w.window)))
            gtk_window_present_with_time(w.window, GDK_CURRENT_TIME);
    });
}

util::Result<void> GtkWindowOps::start_move_drag(const std::string& label) {
    return change(label, [](ShellWindow& w) {
        // The request arrives after two thread hops. A move begun after the
        // button is up would keep the window on the pointer until the next
        // click on some window managers, so the press decides.
        const PrimaryPress press = w.primary_press;
        if (press.state == PrimaryPress::Released || press.state == PrimaryPress::Taken) return;
        // One press starts at most one move: a second request for the same press finds Taken and
        // returns above.
        if (press.state == PrimaryPress::Held) w.primary_press.state = PrimaryPress::Taken;
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer) return;
        if (press.state == PrimaryPress::Held) {
            // Its release may not have reached us yet: ask the window system.
            GdkModifierType buttons = GdkModifierType(0);
            if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window)))
                gdk_device_get_state(pointer, gdk_window, nullptr, &buttons);
            // Without a GdkWindow to ask about, `buttons` stays 0 and no move begins. The move
            // starts from where and when the button went down, not from where the pointer is by
            // now.
            if (buttons & GDK_BUTTON1_MASK)
                gtk_window_begin_move_drag(w.window, 1, press.x_root, press.y_root, press.time);
            // A held press ends here either way, so a button found to be up does not fall through
            // to the move without a press.
            return;
        }
        // No press (the page asked on its own): from the pointer, now.
        int x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(w.window, 1, x, y, GDK_CURRENT_TIME);
    });
}

util::Result<void> GtkWindowOps::request_close(const std::string& label) {
    // Posts even on the main thread, unlike change(), so the close sequence does not run inside
    // the caller. A window that has gone by then is not closed a second time.
    return main_thread::post([this, label] {
        if (registry_.find(label)) close_window_(label);
    });
}

util::Result<void> GtkWindowOps::present(const std::string& label, const ActivationToken& token) {
    return change(label, [token](ShellWindow& w) {
        // A hidden window stays hidden: a later launch does not bring it up through here.
        if (gtk_widget_get_visible(GTK_WIDGET(w.window))) present_for_launch(w.window, token);
    });
}

bool GtkWindowOps::positions_known() { return display_reports_positions(gdk_display_get_default()); }

void GtkWindowOps::subscribe(const std::string& label, std::shared_ptr<WindowEventListener> listener) {
    // Works on the window directly, without posting. With no window under the label, the listener
    // is dropped.
    if (ShellWindow* window = registry_.find(label)) window->listeners.push_back(std::move(listener));
}

}  // namespace shell
