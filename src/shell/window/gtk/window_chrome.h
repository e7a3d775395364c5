#pragma once
// The title area that a window shows while no page draws one (the error
// view's): the window's title, which moves the window and maximises it on a
// double click, then minimise and close, as in a GNOME header bar.

#include <gtk/gtk.h>

#include "shell/window/gtk/window_registry.h"

namespace shell {

// As tall as a GNOME header bar.
inline constexpr int kWindowChromeHeight = 46;

struct WindowChrome {
    GtkWidget* area = nullptr;  // owned by the container it is packed into; the rest by the area
    GtkLabel* title = nullptr;
    GtkWidget* minimise = nullptr;
    GtkWidget* close = nullptr;
};

// Builds the title area for `window`. Its handlers take the ShellWindow,
// which outlives the widgets.
WindowChrome build_window_chrome(ShellWindow& window);
// Shows the window's title as it is now.
void refresh_window_title(const WindowChrome& chrome, ShellWindow& window);

}  // namespace shell
