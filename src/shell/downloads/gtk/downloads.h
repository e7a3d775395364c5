#pragma once
// Downloads that never lose data and that other sites cannot abuse. Each goes
// to the user's download directory (created when missing; the home directory
// when there is none), under a cleaned name, written to a temporary file
// beside it and renamed when complete to the first free name: "report.csv",
// "report (1).csv" ... An existing file is never replaced or deleted, and a
// failed download leaves nothing behind.
//
// Who may start one is decided by the download start rule; how many one site
// may run, by the download admission; and no download may bring its file
// system below the free-space line. A download that runs for more than 3 s is
// shown with a notification (with Cancel where the desktop offers buttons),
// which the finished or failed one replaces. A finished file that could run
// what a page supplied is offered only "Show in folder", never "Open".

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/window/gtk/window_registry.h"

namespace shell {

// The handling lives as long as the context.
void attach_downloads(WebKitWebContext* context);

// Follows the window's web view's navigations, which downloads need in order
// to tell who started them, with the window's committed document; before any
// other handler of the view's "decide-policy". What it connects goes with the
// ShellWindow.
void watch_download_requests(ShellWindow& window, std::vector<std::string> service_origins);

}  // namespace shell
