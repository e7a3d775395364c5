/*
 * Translates the web view's signals into calls on the window's document record: start, commit,
 * finish, address change and loss of the web process. The handlers keep no state and get the
 * ShellWindow as their data pointer.
 */
#include "shell/page/gtk/document_watch.h"

namespace shell {
namespace {

std::string uri_of(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri ? uri : "";
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ShellWindow* w) {
    switch (event) {
        case WEBKIT_LOAD_STARTED: w->document.load_started(); break;
        // At commit the view's URI is the one of the document now shown.
        case WEBKIT_LOAD_COMMITTED: w->document.committed(uri_of(view)); break;
        case WEBKIT_LOAD_FINISHED: w->document.load_finished(); break;
        case WEBKIT_LOAD_REDIRECTED: break;
    }
}

// Also runs when the address changes without a load, as with history.pushState or a jump to a
// fragment, where load-changed stays silent.
void on_uri_changed(WebKitWebView* view, GParamSpec*, ShellWindow* w) {
    w->document.uri_changed(uri_of(view));
}

void on_web_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason, ShellWindow* w) {
    w->document.lost();
}

}  // namespace

void watch_committed_document(ShellWindow& w) {
    g_signal_connect(w.webview, "load-changed", G_CALLBACK(on_load_changed), &w);
    g_signal_connect(w.webview, "notify::uri", G_CALLBACK(on_uri_changed), &w);
    g_signal_connect(w.webview, "web-process-terminated", G_CALLBACK(on_web_process_gone), &w);
}

}  // namespace shell
