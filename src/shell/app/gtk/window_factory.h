#pragma once
// Builds a window from a window entry, then its web view: the window can be
// shown while WebKit starts.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/configuration_record.h"
#include "shell/app/acceleration.h"
#include "shell/window/gtk/window_registry.h"
#include "util/result.h"

namespace shell {

class Transports;

struct WindowEnvironment {
    const config::ConfigurationRecord& record;
    WebKitWebContext* web_context;  // null until the windows are shown
    Transports& transports;
    std::vector<std::string> plugin_scripts;
    std::string invoke_key;
    bool automation;
    Acceleration acceleration;
    // Runs the close sequence for a label.
    std::function<void(const std::string&)> close_window;
    // Asks the plug-ins whether a navigation may happen.
    std::function<bool(const std::string& label, const std::string& url)> navigation_allowed;
};

// The window alone, not shown yet (the caller restores it first); no web view yet.
util::Result<std::unique_ptr<ShellWindow>> create_window_from_entry(
    const config::WindowEntry& entry, WindowEnvironment& environment, WindowRegistry& registry);

// Adds the entry's web view to a window built above and starts its first load.
// The environment's web context must exist by then.
util::Result<void> attach_web_view(const config::WindowEntry& entry, WindowEnvironment& environment,
                                   ShellWindow& window);

}  // namespace shell
