// Puts each navigation of a window's web view to the plug-ins, and refuses a
// frame's navigation of the window to an empty document.
#include "shell/window/gtk/navigation_policy.h"

#include <memory>

#include "config/embedded_resources.h"
#include "shell/bridge/gtk/script_world.h"
#include "shell/window/gtk/window_environment.h"
#include "shell/window/navigation_rule.h"
#include "util/glib_holders.h"
#include "util/guarded.h"
#include "util/owned.h"

namespace shell {
namespace {

constexpr const char* kFocusKey = "casement-frame-focus";
constexpr const char* kHandler = "casementFocus";

// Where the top document's focus is, as its relay (focus_relay.js) last
// said. Owned by the web view (object data).
struct FrameFocus {
    bool in_frame = false;
};

FrameFocus* focus_of(WebKitWebView* view) {
    return static_cast<FrameFocus*>(g_object_get_data(G_OBJECT(view), kFocusKey));
}

void on_focus_message(WebKitUserContentManager*, WebKitJavascriptResult* result, WebKitWebView* view) {
    util::run_guarded("the focus of a frame", [&] {
        FrameFocus* focus = focus_of(view);
        if (!focus || !result) return;
        if (auto in_frame = bool_member(webkit_javascript_result_get_js_value(result), "inFrame"))
            focus->in_frame = *in_frame;
    });
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, ShellWindow* w) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // engine default
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (w->env->navigation_allowed && !w->env->navigation_allowed(w->label, uri ? uri : "")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The engine does not say which frame navigates: with the focus in one
    // of the top document's frames, a click there started the navigation.
    // Without a relay's word (scripts off), nothing shows a frame.
    if (uri && is_empty_document_address(uri)) {
        const FrameFocus* focus = focus_of(view);
        if (focus && focus->in_frame) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

}  // namespace

util::Result<void> connect_navigation_policy(ShellWindow& w) {
    auto relay = config::embedded_script("focus_relay.js");
    if (!relay) return relay.error();
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(w.webview);
    if (!webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler,
                                                                             kShellWorld))
        return util::Error{"cannot register the focus message handler"};
    util::attach_data(w.webview, kFocusKey, std::make_unique<FrameFocus>());
    g_signal_connect_object(manager, "script-message-received::casementFocus",
                            G_CALLBACK(on_focus_message), w.webview, GConnectFlags(0));
    add_document_script(manager, *relay, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, ScriptWorld::Shell);
    g_signal_connect(w.webview, "decide-policy", G_CALLBACK(on_decide_policy), &w);
    return util::success();
}

}  // namespace shell
