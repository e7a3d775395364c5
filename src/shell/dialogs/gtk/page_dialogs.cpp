#include "shell/dialogs/gtk/page_dialogs.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "config/embedded_resources.h"
#include "shell/bridge/gtk/script_world.h"
#include "shell/dialogs/close_asking.h"
#include "shell/dialogs/dialog_asker.h"
#include "shell/dialogs/dialog_rate.h"
#include "shell/dialogs/dialog_texts.h"
#include "shell/dialogs/gtk/dialog_window.h"
#include "shell/window/gtk/window_environment.h"
#include "util/guarded.h"
#include "util/owned.h"
#include "util/owned_source.h"
#include "util/signal_connection.h"

namespace shell {
namespace {

constexpr const char* kHandler = "casementDialog";
// The service's own name, as its users know it: never translated.
constexpr const char* kServiceName = "Plexo";

using ScriptDialogRef = util::Owned<WebKitScriptDialog, webkit_script_dialog_unref>;

DialogKind kind_of(WebKitScriptDialogType type) {
    switch (type) {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            return DialogKind::Confirm;
        case WEBKIT_SCRIPT_DIALOG_PROMPT:
            return DialogKind::Prompt;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            return DialogKind::Leave;
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
    }
    return DialogKind::Alert;
}

// The answer the page's call returns at once, from inside the signal (the
// engine closes the request as the handler returns): confirm() false,
// prompt() null; a beforeunload question `leave` or not.
void answer_at_once(WebKitScriptDialog* dialog, DialogKind kind, bool leave = false) {
    if (kind == DialogKind::Confirm || kind == DialogKind::Leave)
        webkit_script_dialog_confirm_set_confirmed(dialog, leave);
}

class PageDialogs final : public CloseQuestion {
public:
    PageDialogs(ShellWindow& window, WebKitUserContentManager* manager,
                std::vector<std::string> service_origins, bool automation)
        : window_(window),
          calls_(std::move(service_origins)),
          automation_(automation) {
        connections_.emplace_back(manager, g_signal_connect(manager, "script-message-received::casementDialog",
                                                            G_CALLBACK(on_message), this));
        for (auto [signal, handler] : {std::pair{"script-dialog", G_CALLBACK(on_script_dialog)},
                                       std::pair{"load-changed", G_CALLBACK(on_load_changed)},
                                       std::pair{"web-process-terminated", G_CALLBACK(on_terminated)}})
            connections_.emplace_back(window.webview, g_signal_connect(window.webview, signal, handler, this));
    }

    ~PageDialogs() override {
        connections_.clear();
        // The dialog goes first; a question still up answers as cancelled.
        shown_.reset();
    }

    bool ask() override {
        WebKitWebView* view = window_.webview;
        CloseAsking::Page page;
        page.present = view != nullptr;
        page.responsive = view && webkit_web_view_get_is_web_process_responsive(view);
        page.dialog_shown = shown_.has_value();
        page.automation = automation_;
        if (closing_.close_requested(page) != CloseAsking::Action::AskPage) return false;
        bound_ = util::OwnedSource::timeout(CloseAsking::kPageAnswerBound, [this] {
            // The page did not answer: the window closes, and this goes with it.
            if (closing_.bound_passed() == CloseAsking::Action::CloseNow) close_window();
            return false;
        });
        // The engine runs the page's beforeunload. Without one, or once the
        // user lets the page go, the view's "close" comes (page_let_go), as
        // soon as from inside this call when the page has no web process.
        webkit_web_view_try_close(view);
        return true;
    }

    bool page_let_go() override {
        if (closing_.page_closed() != CloseAsking::Action::CloseNow) return false;
        bound_.reset();
        return true;
    }

private:
    struct Shown {
        ScriptDialogRef request;  // the page's call waits until it is closed
        DialogKind kind;
        bool for_close;  // the question of the window system's close
        std::unique_ptr<DialogWindow> window;
    };

    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                           PageDialogs* self) {
        util::run_guarded("a dialog message", [&] {
            if (!result) return;
            JSCValue* message = webkit_javascript_result_get_js_value(result);
            const std::string phase = string_member(message, "dialog");
            if (phase == "start")
                self->calls_.call_started(string_member(message, "origin"),
                                          string_member(message, "message"));
            else if (phase == "end")
                self->calls_.call_ended();
        });
    }

    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, PageDialogs* self) {
        gboolean handled = FALSE;
        util::run_guarded("a page's dialog", [&] { handled = self->take(dialog); });
        return handled;
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, PageDialogs* self) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        // A new page: its dialogs start afresh.
        self->rate_.page_loaded();
        self->calls_.reset();
    }

    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, PageDialogs* self) {
        util::run_guarded("a page's end", [&] {
            self->shown_.reset();
            self->calls_.reset();
            // A page that was asked can no longer answer.
            if (self->closing_.page_closed() == CloseAsking::Action::CloseNow) self->close_later();
        });
    }

    // The engine's dialog request; true when it is ours to answer.
    bool take(WebKitScriptDialog* dialog) {
        // A driver answers dialogs through the engine's own.
        if (automation_) return false;
        const DialogKind kind = kind_of(webkit_script_dialog_get_dialog_type(dialog));
        if (kind == DialogKind::Leave) {
            const bool for_close = closing_.question_came();
            if (for_close) bound_.reset();  // the page answered; the user decides, without a bound
            // The user stopped this page's dialogs: it asks nothing, and may go.
            if (rate_.stopped() || shown_) {
                answer_at_once(dialog, kind, true);
                if (for_close && closing_.answered(true) == CloseAsking::Action::CloseNow)
                    close_later();
                return true;
            }
            show(dialog, kind, DialogAsker{}, false, for_close);
            return true;
        }
        const char* message = webkit_script_dialog_get_message(dialog);
        const DialogAsker asker = calls_.take(message ? message : "");
        // One at a time: the page's script waits in the one that shows.
        if (shown_) {
            answer_at_once(dialog, kind);
            return true;
        }
        const auto verdict = rate_.opening(DialogRate::Clock::now());
        if (verdict == DialogRate::Verdict::Refuse) {
            answer_at_once(dialog, kind);
            return true;
        }
        show(dialog, kind, asker, verdict == DialogRate::Verdict::ShowWithStop, false);
        return true;
    }

    void show(WebKitScriptDialog* dialog, DialogKind kind, const DialogAsker& asker, bool offer_stop,
              bool for_close) {
        const char* message = webkit_script_dialog_get_message(dialog);
        const DialogTexts texts =
            dialog_texts(kind, asker, message ? message : "", kServiceName, offer_stop);
        std::optional<std::string> field;
        if (kind == DialogKind::Prompt) {
            const char* first = webkit_script_dialog_prompt_get_default_text(dialog);
            field = first ? first : "";
        }
        shown_.emplace(Shown{ScriptDialogRef(webkit_script_dialog_ref(dialog)), kind, for_close, nullptr});
        shown_->window = std::make_unique<DialogWindow>(
            window_.window, texts, field,
            [this](const DialogAnswer& answer) { answered(answer); });
    }

    void answered(const DialogAnswer& answer) {
        // Goes at the end of this call, with its window.
        Shown shown = std::move(*shown_);
        shown_.reset();
        WebKitScriptDialog* request = shown.request.get();
        if (shown.kind == DialogKind::Confirm || shown.kind == DialogKind::Leave)
            webkit_script_dialog_confirm_set_confirmed(request, answer.accepted);
        else if (shown.kind == DialogKind::Prompt && answer.accepted)
            webkit_script_dialog_prompt_set_text(request, answer.text.c_str());
        webkit_script_dialog_close(request);
        if (shown.kind != DialogKind::Leave) {
            rate_.dismissed(DialogRate::Clock::now(), answer.stop);
            return;
        }
        if (shown.for_close && closing_.answered(answer.accepted) == CloseAsking::Action::CloseNow)
            close_later();
    }

    // The close sequence, which destroys this with the window.
    void close_window() {
        WindowEnvironment* env = window_.env;
        const std::string label = window_.label;
        if (env) env->close_window(label);
    }

    // From inside the engine's or the dialog's signals: on the next turn.
    void close_later() {
        closing_idle_ = util::OwnedSource::idle([this] { return close_window(), false; },
                                                G_PRIORITY_HIGH);
    }

    ShellWindow& window_;
    DialogCallWatch calls_;
    DialogRate rate_;
    CloseAsking closing_;
    bool automation_;
    util::OwnedSource bound_;
    util::OwnedSource closing_idle_;
    std::vector<util::SignalConnection> connections_;  // on the view and the content manager
    std::optional<Shown> shown_;  // the one dialog up
};

}  // namespace

util::Result<void> connect_page_dialogs(ShellWindow& window, WebKitUserContentManager* manager,
                                        std::vector<std::string> service_origins, bool automation) {
    auto marker = config::embedded_script("dialog_marker.js");
    if (!marker) return marker.error();
    auto relay = config::embedded_script("dialog_relay.js");
    if (!relay) return relay.error();
    if (!webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler,
                                                                             kShellWorld))
        return util::Error{"cannot register the dialog message handler"};
    window.close_question =
        std::make_unique<PageDialogs>(window, manager, std::move(service_origins), automation);
    add_document_script(manager, *marker, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, ScriptWorld::Page);
    add_document_script(manager, *relay, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, ScriptWorld::Shell);
    return util::success();
}

}  // namespace shell
