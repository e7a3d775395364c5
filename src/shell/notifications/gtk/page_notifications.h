#pragma once
// Desktop notifications from pages. The service's own origins hold the
// permission from the start (Notification.permission is already "granted"
// there); every other origin is refused without a prompt. The shell shows
// the notifications itself, through the same code as its own, so that a
// page's title and body reach the desktop as plain text, never as markup,
// within the lengths and the rate of page_notification_limits.h; one that the
// rate drops is closed, which is all the page can hear of it.
// Clicking a notification runs the page's handler and brings its window
// forward; a notification that the page closes leaves the desktop too.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace shell {

// Seeds the permissions for the web processes that the context starts;
// before its first web view, and only the first call counts.
void seed_notification_permissions(WebKitWebContext* context, std::vector<std::string> allowed_origins);

// Refuses other origins' requests, shows the view's notifications and
// raises the view's window on a click.
void connect_page_notifications(WebKitWebView* view);

}  // namespace shell
