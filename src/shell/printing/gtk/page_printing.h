#pragma once
// The page's print requests (the engine's "print" signal) and the user's
// (Ctrl+P), held to print_rule.h: one dialog at a time per window, a page
// other than the service's top-level one only from the user's input, and
// waits after cancelled dialogs. The page's print() keeps the engine's own
// dialog, which prints the frame that asked.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/window/gtk/window_registry.h"
#include "util/result.h"

namespace shell {

// Adds the print marker and its relay to `manager` (the window's) and
// connects to the window's web view; what it keeps goes with the GtkWindow.
util::Result<void> connect_page_printing(ShellWindow& window, WebKitUserContentManager* manager,
                                         std::vector<std::string> service_origins);

// Ctrl+P: the print dialog for the page, unless one is already up.
void print_page_for_user(ShellWindow& window);

}  // namespace shell
