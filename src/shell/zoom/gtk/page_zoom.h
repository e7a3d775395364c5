#pragma once
// Page zoom for the user: Ctrl+plus, Ctrl+minus and Ctrl+0, and Ctrl with the
// scroll wheel, in steps from 50 % to 300 %. A page that handles one of these
// keys itself (preventDefault) keeps it. Each window's level is remembered in
// the key file "zoom.ini" beside the window-state file, written atomically.

#include <webkit2/webkit2.h>

#include <string>

namespace shell {

// Restores the window's saved level and connects the keys and the wheel.
// The handling lives as long as the view.
void connect_page_zoom(WebKitWebView* view, const std::string& label, const std::string& app_identifier);

}  // namespace shell
