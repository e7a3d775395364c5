// Puts each navigation of a window's web view to the plug-ins, and refuses a
// frame's navigation of the window to an empty document.
#include "shell/window/gtk/navigation_policy.h"

#include <memory>

#include "shell/bridge/gtk/script_world.h"
#include "shell/window/gtk/window_environment.h"
#include "shell/window/navigation_rule.h"
#include "util/boxed_callback.h"

namespace shell {
namespace {

// Whether the focus is in one of the document's frames: a click there, not
// in the document itself, started the navigation. Asked in the shell's own
// world of the top document, which no page's script can change.
constexpr const char* kFrameHasFocus = R"JS((() => {
  const active = document.activeElement;
  return !!active && (active.tagName === 'IFRAME' || active.tagName === 'FRAME');
})())JS";

using HeldDecision = util::GObjectPtr<WebKitPolicyDecision>;

void on_focus_asked(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<HeldDecision> decision(&util::Boxed<HeldDecision>::from(data));
    util::GErrorSlot error;
    auto value = util::GObjectPtr<JSCValue>::adopt(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
    // No answer (no document yet, scripts off): nothing shows a frame, and
    // the window's own load goes ahead.
    const bool from_frame = value && jsc_value_is_boolean(value.get()) &&
                            jsc_value_to_boolean(value.get()) != FALSE;
    if (from_frame)
        webkit_policy_decision_ignore(decision->get());
    else
        webkit_policy_decision_use(decision->get());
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
    // The engine does not say which frame navigates: the top document is
    // asked where its focus is, and the decision waits for the answer.
    if (uri && is_empty_document_address(uri)) {
        util::Boxed<HeldDecision> held(HeldDecision::ref(decision));
        webkit_web_view_evaluate_javascript(view, kFrameHasFocus, -1, kShellWorld, nullptr, nullptr,
                                            on_focus_asked, held.hand_over());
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
