#include "shell/display_loss.h"

#include <glib-unix.h>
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

namespace shell {
namespace {

#ifdef GDK_WINDOWING_X11
// Xlib's handler is process-wide: one callback at a time.
std::function<void()>* xlib_callback = nullptr;

int on_xlib_io_error(Display*) {
    if (xlib_callback && *xlib_callback) (*xlib_callback)();
    // Not reached unless the callback broke its promise: end as Xlib would.
    std::_Exit(1);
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
                                   std::function<void()> lost_in_xlib)
    : lost_(std::move(lost)) {
    if (!display) return;
    const int fd = connection_fd(display);
    if (fd >= 0) {
        // Above GDK's event source (G_PRIORITY_DEFAULT): GLib checks sources
        // in order of priority and stops at the first ready priority, so
        // GDK does not read the dead connection in the same turn.
        source_ = g_unix_fd_add_full(
            G_PRIORITY_HIGH, fd, GIOCondition(G_IO_HUP | G_IO_ERR),
            [](int, GIOCondition, gpointer data) -> gboolean {
                auto* self = static_cast<DisplayLossWatch*>(data);
                self->source_ = 0;
                if (self->lost_) self->lost_();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
    }
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        static std::function<void()> callback;
        callback = std::move(lost_in_xlib);
        xlib_callback = &callback;
        XSetIOErrorHandler(on_xlib_io_error);
    }
#else
    (void)lost_in_xlib;
#endif
}

DisplayLossWatch::~DisplayLossWatch() {
    if (source_) g_source_remove(source_);
#ifdef GDK_WINDOWING_X11
    // The watch goes with the shell, after the run's end has saved what it
    // keeps: a display lost during the teardown leaves nothing to do.
    if (xlib_callback) *xlib_callback = [] { std::_Exit(0); };
#endif
}

}  // namespace shell
