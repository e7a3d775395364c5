#pragma once
// The keys people press in a web client: F5 and Ctrl+R reload the page,
// Shift+F5 and Ctrl+Shift+R reload it bypassing the cache, Ctrl+F opens the
// find bar (F3 and Shift+F3 step through the matches), Ctrl+P opens the print
// dialog. A page that handles one of these keys itself (preventDefault) keeps
// it. In the built-in error view, the reload keys do what Retry does. F11
// toggles fullscreen everywhere, and no page keeps it: it is the way out of a
// fullscreen window whatever the page shows.

#include <gtk/gtk.h>

#include "config/configuration_record.h"

namespace shell {

struct ShellWindow;

// `overlay` holds the window's web view; the find bar goes over it. Call once
// the error view exists. The handling lives as long as the window.
void connect_page_keys(ShellWindow& window, GtkOverlay* overlay, const config::Rgba& background);

}  // namespace shell
