#pragma once
// A page's alert(), confirm(), prompt() and beforeunload question (the
// engine's "script-dialog" signal), shown as the program's own dialogs
// (dialog_window.h), named by who asks (dialog_asker.h) and held to
// dialog_rate.h; and the window system's close, which asks the page first
// (close_asking.h). The page's script waits in its call while the dialog
// shows; the program's loop does not.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/window/gtk/window_registry.h"
#include "util/result.h"

namespace shell {

// Adds the dialog marker and its relay to `manager` (the window's), connects
// to the window's web view and gives the window its CloseQuestion, which
// owns what this keeps. With `automation`, a driver answers the page's
// dialogs and the close asks nothing.
util::Result<void> connect_page_dialogs(ShellWindow& window, WebKitUserContentManager* manager,
                                        std::vector<std::string> service_origins, bool automation);

}  // namespace shell
