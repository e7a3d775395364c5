#pragma once
// Mail and phone links that the user clicks in the service's own top-level
// page go to the desktop's handler (desktop_links.h beside the folder above
// says which); the engine keeps every other navigation.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/window/gtk/window_registry.h"
#include "util/result.h"

namespace shell {

// Adds the click relay to `manager` (the window's) and connects to the
// window's web view ahead of the handlers that decide navigations; what it
// keeps goes with the GtkWindow.
util::Result<void> connect_desktop_links(ShellWindow& window, WebKitUserContentManager* manager,
                                         std::vector<std::string> service_origins);

}  // namespace shell
