#include "shell/window/gtk/window_activation.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace shell {

void present_for_launch(GtkWindow* window, const ActivationToken& token) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        // GDK activates the surface with the display's startup id when it is
        // asked for the focus; without one it asks for a token of its own,
        // which the compositor grants only to the client that has the focus.
        if (!token.wayland_token().empty())
            gdk_wayland_display_set_startup_notification_id(display, token.wayland_token().c_str());
        gtk_window_deiconify(window);
        gtk_window_present_with_time(window, GDK_CURRENT_TIME);
        return;
    }
#endif
#ifdef GDK_WINDOWING_X11
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (GDK_IS_X11_DISPLAY(display) && gdk_window) {
        // GTK would stamp the request with this client's last user input,
        // which window managers rightly ignore when another program has had
        // input since.
        const auto launch_time = startup_id_time(token.startup_id);
        const guint32 time = launch_time ? *launch_time : gdk_x11_get_server_time(gdk_window);
        // Ends the launcher's startup sequence (its busy cursor).
        if (!token.startup_id.empty()) gtk_window_set_startup_id(window, token.startup_id.c_str());
        gdk_x11_window_set_user_time(gdk_window, time);
        // De-iconify first: a window manager takes the activation message as
        // the request to bring the window back and focus it.
        gtk_window_deiconify(window);
        gtk_window_present_with_time(window, time);
        return;
    }
#endif
    gtk_window_deiconify(window);
    gtk_window_present(window);
}

bool display_reports_positions(GdkDisplay* display) {
#ifdef GDK_WINDOWING_WAYLAND
    if (display && GDK_IS_WAYLAND_DISPLAY(display)) return false;
#endif
    (void)display;
    return true;
}

}  // namespace shell
