#pragma once
// Which navigations a window's web view follows: each navigation action is
// put to the plug-ins (WindowEnvironment::navigation_allowed), and the engine
// decides every other kind of policy question itself.

#include "shell/window/gtk/window_registry.h"

namespace shell {

// Connects the web view's "decide-policy", with the ShellWindow as data (its
// destructor disconnects it). The window's environment must be set.
void connect_navigation_policy(ShellWindow& window);

}  // namespace shell
