#pragma once
// Builds a window from a window entry, then its web view: the window can be
// shown while WebKit starts.

#include <memory>
#include <string>

#include "config/configuration_record.h"
#include "shell/window/gtk/window_environment.h"
#include "shell/window/gtk/window_registry.h"
#include "util/result.h"

namespace shell {

// The window alone, not shown yet (the caller restores it first); no web view yet.
util::Result<std::unique_ptr<ShellWindow>> create_window_from_entry(
    const config::WindowEntry& entry, WindowEnvironment& environment, WindowRegistry& registry);

// Adds the entry's web view to a window built above and starts its first load.
// The environment's web context must exist by then.
util::Result<void> attach_web_view(const config::WindowEntry& entry, WindowEnvironment& environment,
                                   ShellWindow& window);

}  // namespace shell
