#include "shell/notifications/gtk/page_notifications.h"

#include <gtk/gtk.h>

#include "shell/notifications/desktop_notifications.h"
#include "shell/notifications/page_notification_limits.h"
#include "shell/threads/main_thread.h"
#include "shell/translations.h"
#include "shell/window/gtk/window_activation.h"
#include "util/boxed_callback.h"
#include "util/glib_holders.h"
#include "util/owned.h"

namespace shell {
namespace {

void on_initialize_permissions(WebKitWebContext* context, std::vector<std::string>* origins) {
    // The engine copies what it is given: the origins and the list are ours.
    std::vector<util::Owned<WebKitSecurityOrigin, webkit_security_origin_unref>> held;
    util::Owned<GList, g_list_free> allowed;
    for (const std::string& origin : *origins) {
        held.emplace_back(webkit_security_origin_new_for_uri(origin.c_str()));
        allowed.reset(g_list_prepend(allowed.release(), held.back().get()));
    }
    webkit_web_context_initialize_notification_permissions(context, allowed.get(), nullptr);
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // engine default
    // The service's origins never ask: they were granted at start.
    webkit_permission_request_deny(request);
    return TRUE;
}

// Show, un-minimise and focus the window that holds the view.
void on_notification_clicked(WebKitNotification*, GtkWidget* view) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(view);
    if (!GTK_IS_WINDOW(toplevel)) return;
    gtk_widget_show(toplevel);
    // The click gives no launcher token; on X11 the server's time keeps a
    // stale user time from making the window manager ignore the request.
    present_for_launch(GTK_WINDOW(toplevel), ActivationToken{});
}

// The page closed it (or the engine did, for a replacing tag or a page
// that went): the desktop's goes too.
using CloseDesktop = std::function<void()>;
void on_page_closed(WebKitNotification*, CloseDesktop* close_desktop) { (*close_desktop)(); }

// The view's page's rate, owned by the view.
NotificationRate& rate_of(WebKitWebView* view) {
    constexpr const char* kKey = "casement-notification-rate";
    auto* rate = static_cast<NotificationRate*>(g_object_get_data(G_OBJECT(view), kKey));
    if (rate) return *rate;
    return *util::attach_data(view, kKey, std::make_unique<NotificationRate>());
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer) {
    if (!rate_of(view).admit()) {
        // Dropped. The engine offers the page one word for that: its
        // notification closes. Once the engine has done with showing it.
        auto page = util::GObjectPtr<WebKitNotification>::ref(notification);
        (void)main_thread::post([page]() { webkit_notification_close(page.get()); });
        return TRUE;
    }
    // Disconnected when the view goes, so a late click finds no dead window.
    g_signal_connect_object(notification, "clicked", G_CALLBACK(on_notification_clicked), view,
                            G_CONNECT_DEFAULT);
    const std::shared_ptr<DesktopNotifications> notifications =
        DesktopNotifications::shared_by(G_OBJECT(webkit_web_view_get_context(view)));
    // The desktop's handlers keep the page's notification alive until the
    // desktop's is closed, by either side.
    auto page = util::GObjectPtr<WebKitNotification>::ref(notification);
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    NotificationText text = bounded_notification_text(title ? title : "", body ? body : "");
    DesktopNotifications::Message message;
    message.summary = std::move(text.summary);
    message.body = std::move(text.body);
    // "default" is the click on the notification itself.
    message.actions = {{"default", _("Show")}};
    message.on_action = [page](const std::string& action) {
        if (action == "default") webkit_notification_clicked(page.get());
    };
    message.on_closed = [page]() { webkit_notification_close(page.get()); };
    const DesktopNotifications::Id id = notifications->show(std::move(message));
    util::Boxed<CloseDesktop> close_desktop(notifications->closer(id));
    g_signal_connect_data(notification, "closed", G_CALLBACK(on_page_closed), close_desktop.hand_over(),
                          util::Boxed<CloseDesktop>::destroy_closure, G_CONNECT_DEFAULT);
    return TRUE;  // shown here, not by the engine
}

}  // namespace

void seed_notification_permissions(WebKitWebContext* context, std::vector<std::string> allowed_origins) {
    constexpr const char* kKey = "casement-notification-origins";
    if (g_object_get_data(G_OBJECT(context), kKey)) return;  // once per context
    auto* origins = util::attach_data(
        context, kKey, std::make_unique<std::vector<std::string>>(std::move(allowed_origins)));
    g_signal_connect(context, "initialize-notification-permissions",
                     G_CALLBACK(on_initialize_permissions), origins);
}

void connect_page_notifications(WebKitWebView* view) {
    bind_translations();
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), nullptr);
}

}  // namespace shell
