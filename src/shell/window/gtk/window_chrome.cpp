// A title area for a window whose page cannot draw its own.
#include "shell/window/gtk/window_chrome.h"

#include "shell/threads/main_thread.h"
#include "shell/translations.h"
#include "shell/window/gtk/window_environment.h"

namespace shell {
namespace {

// The header bar's button size, with the icon theme's 16 px symbolic icons.
constexpr int kWindowButton = 34;

gboolean on_title_press(GtkWidget*, GdkEventButton* event, ShellWindow* w) {
    if (event->button != 1) return FALSE;
    if (event->type == GDK_2BUTTON_PRESS) {
        if (w->maximized)
            gtk_window_unmaximize(w->window);
        else
            gtk_window_maximize(w->window);
        return TRUE;
    }
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    gtk_window_begin_move_drag(w->window, static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return TRUE;
}

void on_minimise_clicked(GtkButton*, ShellWindow* w) { gtk_window_iconify(w->window); }

// The close sequence destroys these widgets, so it runs after the click.
void on_close_clicked(GtkButton*, ShellWindow* w) {
    (void)main_thread::post([env = w->env, label = w->label] { env->close_window(label); });
}

// A flat button with a symbolic icon, as in a header bar; it takes the focus
// from the keyboard only, so a click leaves the focus where it was.
GtkWidget* window_button(const char* icon, const char* name) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(button, name);
    atk_object_set_name(gtk_widget_get_accessible(button), name);
    gtk_widget_set_size_request(button, kWindowButton, kWindowButton);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
}

}  // namespace

WindowChrome build_window_chrome(ShellWindow& window) {
    bind_translations();
    WindowChrome chrome;
    chrome.area = gtk_event_box_new();
    gtk_widget_set_size_request(chrome.area, -1, kWindowChromeHeight);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_margin_end(row, 6);
    chrome.title = GTK_LABEL(gtk_label_new(gtk_window_get_title(window.window)));
    gtk_widget_set_margin_start(GTK_WIDGET(chrome.title), 12);
    gtk_label_set_xalign(chrome.title, 0);
    gtk_label_set_ellipsize(chrome.title, PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(row), GTK_WIDGET(chrome.title), TRUE, TRUE, 0);
    chrome.minimise = window_button("window-minimize-symbolic", _("Minimise"));
    chrome.close = window_button("window-close-symbolic", _("Close"));
    gtk_box_pack_start(GTK_BOX(row), chrome.minimise, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), chrome.close, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(chrome.area), row);
    g_signal_connect(chrome.area, "button-press-event", G_CALLBACK(on_title_press), &window);
    g_signal_connect(chrome.minimise, "clicked", G_CALLBACK(on_minimise_clicked), &window);
    g_signal_connect(chrome.close, "clicked", G_CALLBACK(on_close_clicked), &window);
    return chrome;
}

void refresh_window_title(const WindowChrome& chrome, ShellWindow& window) {
    gtk_label_set_text(chrome.title, gtk_window_get_title(window.window));
}

}  // namespace shell
