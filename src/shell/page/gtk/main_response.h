#pragma once
// Hands a main-frame response that the view will not show from the part that
// turned it down (downloads) to the part that shows the failure (recovery).
// The note lives on the web view, and is taken by the load's end.

#include <webkit2/webkit2.h>

#include <optional>

#include "shell/page/main_response.h"

namespace shell {

MainResponse main_response_of(WebKitURIResponse* response);

// The main frame's response was not shown and did not become a download.
void note_unshown_main_response(WebKitWebView* view, MainResponse response);

// The note of the current load, if any; it is gone afterwards.
std::optional<MainResponse> take_unshown_main_response(WebKitWebView* view);

}  // namespace shell
