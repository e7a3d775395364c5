/*
 * Passes the user's clicks on mail and phone links from the web view to the desktop.
 * connect_desktop_links hangs one DesktopLinks on the GtkWindow and injects a script that reports
 * clicks. on_relay_message records each click in the rule, and on_decide_policy asks that same
 * rule when the engine wants to navigate. Only on a yes is the navigation dropped and the link
 * opened, through the portal or GIO. The click has to be recorded before the policy question
 * comes, or the rule has nothing to match.
 */
#include "shell/links/gtk/desktop_links.h"

#include <memory>

#include "config/embedded_resources.h"
#include "shell/bridge/committed_document.h"
#include "shell/bridge/gtk/script_world.h"
#include "shell/links/desktop_links.h"
#include "util/glib_holders.h"
#include "util/guarded.h"
#include "util/owned.h"
#include "util/session_bus.h"

namespace shell {
namespace {

constexpr const char* kLinksKey = "casement-desktop-links";
// Also the detail of the script-message-received signal connected below: if the two names differ,
// on_relay_message is not called.
constexpr const char* kHandler = "casementLink";

// Owned by the GtkWindow (object data); every handler finds it through the window.
struct DesktopLinks {
    // Not owned. The committed document is read through it at each decision, so it must stay valid
    // while the handlers can run.
    ShellWindow* window;
    DesktopLinkRule rule;
};

// Null without a window or before connect_desktop_links has attached the data; both handlers then
// do nothing.
DesktopLinks* links_of(GtkWindow* window) {
    return window ? static_cast<DesktopLinks*>(g_object_get_data(G_OBJECT(window), kLinksKey))
                  : nullptr;
}

// Nothing comes back to the page: a missing handler or portal opens nothing.
void open_on_desktop(const std::string& uri, GtkWindow* window) {
    const bool sandboxed = g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
    if (desktop_opener(sandboxed, g_getenv("GIO_USE_PORTALS")) == DesktopOpener::Portal) {
        GDBusConnection* bus = util::session_bus();
        // The navigation has already been ignored by now, so without a bus the click has no
        // effect.
        if (!bus) return;
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                               "org.freedesktop.portal.OpenURI", "OpenURI",
                               g_variant_new("(ssa{sv})", "", uri.c_str(), &options),
                               G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                               nullptr);
        return;
    }
    // The display's launch context hands the handler the user's time, so
    // that its window may take the focus.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    // GDK returns a new reference, which adopt takes over without adding another.
    auto context = util::GObjectPtr<GdkAppLaunchContext>::adopt(
        display ? gdk_display_get_app_launch_context(display) : nullptr);
    g_app_info_launch_default_for_uri_async(uri.c_str(), G_APP_LAUNCH_CONTEXT(context.get()), nullptr,
                                            nullptr, nullptr);
}

void on_relay_message(WebKitUserContentManager*, WebKitJavascriptResult* result, GtkWindow* window) {
    util::run_guarded("a link's click", [&] {
        DesktopLinks* links = links_of(window);
        if (!links || !result) return;
        JSCValue* message = webkit_javascript_result_get_js_value(result);
        const std::string place = string_member(message, "place");
        // An unknown word is dropped here; the conversion below would otherwise count it as a
        // frame's click.
        if (place != "top" && place != "frame") return;
        links->rule.clicked(place == "top" ? ClickPlace::TopDocument : ClickPlace::Frame,
                            string_member(message, "href"), DesktopLinkRule::Clock::now());
    });
}

// A link's own window (target="_blank") asks as a new-window action; both
// kinds are the same click.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, GtkWindow* window) {
    gboolean handled = FALSE;
    util::run_guarded("a mail or phone link", [&] {
        // The cast below is valid for these two types only; a response decision is of another
        // class.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
            type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return;
        DesktopLinks* links = links_of(window);
        if (!links) return;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // An https link leaves here with handled still FALSE and without asking the rule, so a
        // recorded click is not used up by it.
        if (!uri || desktop_scheme(uri).empty()) return;
        LinkNavigation navigation;
        navigation.url = uri;
        navigation.link_clicked =
            webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
        navigation.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
        // Taken from the window's committed document, not from the request, which names only the
        // link's target.
        const std::string& top = links->window->document.url();
        navigation.top_origin = top.empty() ? "" : serialized_origin(top);
        // Asked last, since a yes uses up the click: a second navigation for the same click gets a
        // no.
        if (!links->rule.hand_to_desktop(navigation, DesktopLinkRule::Clock::now())) return;
        webkit_policy_decision_ignore(decision);
        open_on_desktop(uri, window);
        handled = TRUE;
    });
    return handled;
}

}  // namespace

util::Result<void> connect_desktop_links(ShellWindow& window, WebKitUserContentManager* manager,
                                         std::vector<std::string> service_origins) {
    // Loaded before anything is registered, so a missing script leaves the manager and the window
    // untouched.
    auto relay = config::embedded_script("link_relay.js");
    if (!relay) return relay.error();
    if (!webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler,
                                                                             kShellWorld))
        return util::Error{"cannot register the link message handler"};
    // Attached before the signals are connected, because both handlers look it up through the
    // window.
    util::attach_data(window.window, kLinksKey,
                      std::make_unique<DesktopLinks>(
                          DesktopLinks{&window, DesktopLinkRule(std::move(service_origins))}));
    g_signal_connect_object(manager, "script-message-received::casementLink",
                            G_CALLBACK(on_relay_message), window.window, GConnectFlags(0));
    // Emission stops at the first handler that returns TRUE, so one connected earlier could decide
    // a link before this one sees it.
    g_signal_connect_object(window.webview, "decide-policy", G_CALLBACK(on_decide_policy),
                            window.window, GConnectFlags(0));
    // Goes into all frames, so that a click inside a frame is reported as a frame's.
    add_document_script(manager, *relay, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, ScriptWorld::Shell);
    return util::success();
}

}  // namespace shell
