#pragma once
// How a window closes: the window system's close button (and Alt+F4) asks
// the page first, where the window has a CloseQuestion, then runs the
// application's close sequence; a page's window.close() takes only its web
// view away, unless an automation session drives the window or the error
// view takes the page's place (another site's page).

#include "shell/window/gtk/window_registry.h"

namespace shell {

// With the ShellWindow as data (its destructor disconnects them); the
// window's environment must be set.
void connect_window_close(ShellWindow& window);  // the GTK window's "delete-event"
void connect_page_close(ShellWindow& window);    // the web view's "close"

}  // namespace shell
