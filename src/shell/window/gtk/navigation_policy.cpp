// Puts each navigation of a window's web view to the plug-ins.
#include "shell/window/gtk/navigation_policy.h"

#include "shell/window/gtk/window_environment.h"

namespace shell {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, ShellWindow* w) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;  // engine default
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (w->env->navigation_allowed && !w->env->navigation_allowed(w->label, uri ? uri : "")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
}

}  // namespace

void connect_navigation_policy(ShellWindow& w) {
    g_signal_connect(w.webview, "decide-policy", G_CALLBACK(on_decide_policy), &w);
}

}  // namespace shell
