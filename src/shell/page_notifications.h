#pragma once
// Desktop notifications from pages. The service's own origins hold the
// permission from the start (Notification.permission is already "granted"
// there); every other origin is refused without a prompt. Clicking a
// notification brings its window forward as well as running the page's
// handler. The engine shows the notifications itself.

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace shell {

// Seeds the permissions for the web processes that the context starts;
// before its first web view, and only the first call counts.
void seed_notification_permissions(WebKitWebContext* context, std::vector<std::string> allowed_origins);

// Refuses other origins' requests and raises the view's window on a click.
void connect_page_notifications(WebKitWebView* view);

}  // namespace shell
