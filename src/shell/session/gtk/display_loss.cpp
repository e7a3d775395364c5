#include "shell/session/gtk/display_loss.h"

#include <gdk/gdk.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#endif

#include <cstdlib>
#include <string_view>

namespace shell {
namespace {

// Xlib's handler and GDK's log handler are process-wide: one callback.
std::function<void()>* lost_inside_callback = nullptr;

[[noreturn]] void lost_inside() {
    if (lost_inside_callback && *lost_inside_callback) (*lost_inside_callback)();
    // Not reached unless the callback broke its promise: end as GDK would.
    std::_Exit(1);
}

#ifdef GDK_WINDOWING_X11
int on_xlib_io_error(Display*) { lost_inside(); }
#endif

#ifdef GDK_WINDOWING_WAYLAND
// What GTK 3's Wayland backend logs right before it calls _exit(1).
constexpr const char* kWaylandConnectionLost[] = {
    "Error reading events from display: ", "Error flushing display: ",
};

bool reports_lost_connection(const char* domain, const char* message) {
    if (!domain || !message || std::string_view(domain) != "Gdk") return false;
    const std::string_view text = message;
    for (const char* lost : kWaylandConnectionLost)
        if (text.starts_with(lost)) return true;
    // "Error %d (%s) dispatching to Wayland display."
    return text.starts_with("Error ") && text.find("dispatching to Wayland display") != text.npos;
}

// GDK logs through the structured API; the program's one writer sees every
// message, and writes each as GLib's default writer does.
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize n_fields, gpointer) {
    const GLogWriterOutput written = g_log_writer_default(level, fields, n_fields, nullptr);
    if (level & G_LOG_LEVEL_MESSAGE) {
        const char *domain = nullptr, *message = nullptr;
        for (gsize i = 0; i < n_fields; ++i) {
            const std::string_view key = fields[i].key;
            if (fields[i].length >= 0) continue;  // text fields are nul-terminated
            if (key == "GLIB_DOMAIN") domain = static_cast<const char*>(fields[i].value);
            if (key == "MESSAGE") message = static_cast<const char*>(fields[i].value);
        }
        if (reports_lost_connection(domain, message)) lost_inside();
    }
    return written;
}
#endif

int connection_fd(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) return ConnectionNumber(gdk_x11_display_get_xdisplay(display));
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display))
        return wl_display_get_fd(gdk_wayland_display_get_wl_display(display));
#endif
    (void)display;
    return -1;
}

}  // namespace

DisplayLossWatch::DisplayLossWatch(GdkDisplay* display, std::function<void()> lost,
                                   std::function<void()> lost_inside)
    : lost_(std::move(lost)) {
    if (!display) return;
    static std::function<void()> callback;
    callback = std::move(lost_inside);
    lost_inside_callback = &callback;
    const int fd = connection_fd(display);
    if (fd >= 0) {
        // Above GDK's event source (G_PRIORITY_DEFAULT): GLib checks sources
        // in order of priority and stops at the first ready priority, so
        // GDK does not read the dead connection in the same turn.
        hang_up_ = util::OwnedSource::fd_watch(
            fd, GIOCondition(G_IO_HUP | G_IO_ERR),
            [this](GIOCondition) {
                if (lost_) lost_();
                return false;
            },
            G_PRIORITY_HIGH);
    }
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) XSetIOErrorHandler(on_xlib_io_error);
#endif
#ifdef GDK_WINDOWING_WAYLAND
    // A process has one writer, set once.
    static bool writer_set = false;
    if (GDK_IS_WAYLAND_DISPLAY(display) && !writer_set) {
        writer_set = true;
        g_log_set_writer_func(write_log, nullptr, nullptr);
    }
#endif
}

DisplayLossWatch::~DisplayLossWatch() {
    // The watch goes with the shell, after the run's end has saved what it
    // keeps: a display lost during the teardown leaves nothing to do.
    if (lost_inside_callback) *lost_inside_callback = [] { std::_Exit(0); };
}

}  // namespace shell
