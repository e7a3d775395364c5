#include "shell/printing/gtk/page_printing.h"

#include <memory>

#include "config/embedded_resources.h"
#include "shell/bridge/committed_document.h"
#include "shell/bridge/gtk/script_world.h"
#include "shell/printing/print_rule.h"
#include "util/boxed_callback.h"
#include "util/glib_holders.h"
#include "util/guarded.h"
#include "util/non_copyable.h"
#include "util/owned.h"
#include "util/weak_object.h"

namespace shell {
namespace {

constexpr const char* kPrintingKey = "casement-page-printing";
constexpr const char* kWatchKey = "casement-print-watch";
constexpr const char* kHandler = "casementPrint";

// Owned by the GtkWindow (object data); every handler finds it through the window.
struct PagePrinting {
    ShellWindow* window;
    PrintRule rule;
    // The committed top-level document is inside its own print() call.
    bool top_printing = false;
};

PagePrinting* printing_of(GtkWindow* window) {
    return window ? static_cast<PagePrinting*>(g_object_get_data(G_OBJECT(window), kPrintingKey))
                  : nullptr;
}

// A dialog that the engine runs for a page's print(). The operation lives
// until its pages are printed, or goes as soon as the user cancels.
struct DialogWatch : util::NonCopyable {
    util::WeakObject<GtkWindow> window;
    bool ended = false;

    explicit DialogWatch(GtkWindow* w) : window(w) {}
    ~DialogWatch() { end(true); }  // gone without printing: the user cancelled

    void end(bool cancelled) {
        if (ended) return;
        ended = true;
        auto held = window.get();
        if (PagePrinting* printing = printing_of(held.get()))
            printing->rule.closed(cancelled);
    }
};

void on_operation_done(WebKitPrintOperation* operation, gpointer) {
    if (auto* watch = static_cast<DialogWatch*>(g_object_get_data(G_OBJECT(operation), kWatchKey)))
        watch->end(false);
}

void on_operation_failed(WebKitPrintOperation* operation, GError*, gpointer data) {
    on_operation_done(operation, data);
}

// The print dialog for the top-level document. It runs a main loop of its
// own until it closes, so it is not run from inside a key's or a message's
// handling. The rule has counted it as open; it hears when it closes.
void run_dialog_later(ShellWindow& window) {
    if (!window.webview) {
        if (PagePrinting* printing = printing_of(window.window))
            printing->rule.closed(true);
        return;
    }
    struct Pending {
        util::GObjectPtr<GtkWindow> window;
        util::GObjectPtr<WebKitWebView> view;
    };
    util::Boxed<Pending> pending(Pending{util::GObjectPtr<GtkWindow>::ref(window.window),
                                         util::GObjectPtr<WebKitWebView>::ref(window.webview)});
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer data) -> gboolean {
            util::run_guarded("the print dialog", [&] {
                Pending& pending = util::Boxed<Pending>::from(data);
                GtkWindow* window = pending.window.get();
                WebKitPrintOperationResponse response = WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL;
                if (gtk_widget_get_toplevel(GTK_WIDGET(pending.view.get())) == GTK_WIDGET(window)) {
                    auto operation = util::GObjectPtr<WebKitPrintOperation>::adopt(
                        webkit_print_operation_new(pending.view.get()));
                    response = webkit_print_operation_run_dialog(operation.get(), window);
                }
                if (PagePrinting* printing = printing_of(window))
                    printing->rule.closed(response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL);
            });
            return G_SOURCE_REMOVE;
        },
        pending.hand_over(), util::Boxed<Pending>::destroy);
}

// The top-level document's print() that the engine put off.
void print_top_document_later(PagePrinting& printing) {
    PrintRequest request;
    request.from_top_document = true;
    request.top_origin = serialized_origin(printing.window->document.url());
    if (printing.window->document.url().empty()) request.top_origin.clear();
    if (printing.rule.page_print(request) == PrintRule::Verdict::Allowed)
        run_dialog_later(*printing.window);
}

void on_relay_message(WebKitUserContentManager*, WebKitJavascriptResult* result, GtkWindow* window) {
    util::run_guarded("a print message", [&] {
        PagePrinting* printing = printing_of(window);
        if (!printing || !result) return;
        JSCValue* message = webkit_javascript_result_get_js_value(result);
        const std::string input = string_member(message, "input");
        if (input == "top" || input == "frame") {
            printing->rule.user_input(input == "top" ? InputPlace::TopDocument : InputPlace::Frame);
            return;
        }
        const std::string phase = string_member(message, "print");
        if (phase == "start") {
            printing->top_printing =
                printing->window->document.sent_by(string_member(message, "origin"));
        } else if (phase == "end") {
            // The call ended and the engine asked nothing: it put the print
            // off until the document's loads end, and will then print without
            // the marker around it. The dialog opens now, as Ctrl+P's does.
            const bool put_off = printing->top_printing;
            printing->top_printing = false;
            if (put_off) print_top_document_later(*printing);
        }
    });
}

// Runs while the page's script waits in print(): nothing else of the page
// runs until it returns, so a marker set by the top-level document is its own.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, GtkWindow* window) {
    gboolean refused = TRUE;
    util::run_guarded("a page's print request", [&] {
        PagePrinting* printing = printing_of(window);
        if (!printing) return;
        PrintRequest request;
        request.from_top_document = printing->top_printing;
        printing->top_printing = false;  // one marker, one print
        request.top_origin = serialized_origin(printing->window->document.url());
        if (printing->window->document.url().empty()) request.top_origin.clear();
        if (printing->rule.page_print(request) != PrintRule::Verdict::Allowed)
            return;
        util::attach_data(operation, kWatchKey, std::make_unique<DialogWatch>(window));
        g_signal_connect(operation, "finished", G_CALLBACK(on_operation_done), nullptr);
        g_signal_connect(operation, "failed", G_CALLBACK(on_operation_failed), nullptr);
        refused = FALSE;  // the engine's own dialog, for the frame that asked
    });
    return refused;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, GtkWindow* window) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (PagePrinting* printing = printing_of(window)) printing->top_printing = false;
}

}  // namespace

util::Result<void> connect_page_printing(ShellWindow& window, WebKitUserContentManager* manager,
                                         std::vector<std::string> service_origins) {
    auto marker = config::embedded_script("print_marker.js");
    if (!marker) return marker.error();
    auto relay = config::embedded_script("print_relay.js");
    if (!relay) return relay.error();
    if (!webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandler,
                                                                             kShellWorld))
        return util::Error{"cannot register the print message handler"};
    util::attach_data(window.window, kPrintingKey,
                      std::make_unique<PagePrinting>(PagePrinting{&window, PrintRule(std::move(service_origins))}));
    // Connected for the window's lifetime: each handler finds the window's state through it.
    g_signal_connect_object(manager, "script-message-received::casementPrint",
                            G_CALLBACK(on_relay_message), window.window, GConnectFlags(0));
    g_signal_connect_object(window.webview, "print", G_CALLBACK(on_print), window.window,
                            GConnectFlags(0));
    g_signal_connect_object(window.webview, "load-changed", G_CALLBACK(on_load_changed),
                            window.window, GConnectFlags(0));
    add_document_script(manager, *marker, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, ScriptWorld::Page);
    add_document_script(manager, *relay, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, ScriptWorld::Shell);
    return util::success();
}

// Ctrl+P: only another dialog holds it back.
void print_page_for_user(ShellWindow& window) {
    PagePrinting* printing = printing_of(window.window);
    if (!printing || printing->rule.user_print() != PrintRule::Verdict::Allowed) return;
    run_dialog_later(window);
}

}  // namespace shell
