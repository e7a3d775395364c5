#pragma once
// Signal handlers of a window and its web view: window-system state, resize
// edges, the mouse's side buttons, file drags. The two connect functions also
// connect the window's closing (window_closing.h) and, for the web view, its
// navigation policy (navigation_policy.h), so that a window gets all of them.

#include "shell/window/gtk/window_environment.h"
#include "shell/window/gtk/window_registry.h"
#include "util/result.h"

namespace shell {

// Handlers receive the ShellWindow and are disconnected by its destructor.
void connect_window_events(ShellWindow& window, WindowEnvironment& environment);
util::Result<void> connect_web_view_input(ShellWindow& window, WindowEnvironment& environment);

// The JavaScript that dispatches a synthetic mouse event for a side button.
std::string side_button_script(bool press, unsigned gdk_button, double x, double y,
                               unsigned buttons_mask, bool ctrl, bool shift, bool alt, bool meta,
                               int click_count);

}  // namespace shell
