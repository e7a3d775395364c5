#pragma once
// What every window shares, from the application that makes them: the
// configuration, the web context, the transports, and the ways back to the
// application (closing a window, asking the plug-ins about a navigation).

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "config/configuration_record.h"
#include "shell/window/acceleration.h"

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

}  // namespace shell
