#pragma once
// Presenting a window on behalf of a launch, the way each window system
// honours it. Main thread only.

#include <gtk/gtk.h>

#include "shell/window/activation_token.h"

namespace shell {

// Un-minimises and presents `window` (which must be shown). On Wayland the
// launcher's token goes to xdg-activation; on X11 the request carries the
// launcher's time from its startup id, or else the X server's current time,
// which no earlier user input can outdate.
void present_for_launch(GtkWindow* window, const ActivationToken& token);

// Whether windows on this display learn their positions (not on Wayland).
bool display_reports_positions(GdkDisplay* display);

}  // namespace shell
