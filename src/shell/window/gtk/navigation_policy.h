#pragma once
// Which navigations a window's web view follows: each navigation action is
// put to the plug-ins (WindowEnvironment::navigation_allowed), and the engine
// decides every other kind of policy question itself.

#include "shell/window/gtk/window_registry.h"
#include "util/result.h"

namespace shell {

// Connects the web view's "decide-policy", with the ShellWindow as data (its
// destructor disconnects it), and the relay in the shell's world that says
// where the top document's focus is. The window's environment must be set.
util::Result<void> connect_navigation_policy(ShellWindow& window);

}  // namespace shell
