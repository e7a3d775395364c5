#pragma once
// Keeps a window's record of its committed top-level document up to date
// from the web view's load events.

#include "shell/window/gtk/window_registry.h"

namespace shell {

// Connects to the window's web view; the handlers go with the ShellWindow.
void watch_committed_document(ShellWindow& window);

}  // namespace shell
