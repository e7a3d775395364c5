// A window's close, from the window system or from its page.
#include "shell/window/gtk/window_closing.h"

#include "shell/window/gtk/window_environment.h"

namespace shell {
namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, ShellWindow* w) {
    // The page is asked first; the question closes the window (w may be gone).
    if (w->close_question && w->close_question->ask()) return TRUE;
    w->env->close_window(w->label);
    return TRUE;  // the close sequence destroys the window, not GTK
}

// The page closed itself: only the web view goes, unless the error view takes
// the page's place (another site's page); an automation session's close ends
// the window, as the driver expects, and so does the page's answer to the
// window system's close.
void on_web_view_close(WebKitWebView* view, ShellWindow* w) {
    if (webkit_web_view_is_controlled_by_automation(view) ||
        (w->close_question && w->close_question->page_let_go())) {
        w->env->close_window(w->label);
        return;
    }
    if (w->error_view && w->error_view->take_page_close()) return;
    g_signal_handlers_disconnect_by_data(view, w);
    w->webview = nullptr;
    gtk_widget_destroy(GTK_WIDGET(view));
}

}  // namespace

void connect_window_close(ShellWindow& w) {
    g_signal_connect(w.window, "delete-event", G_CALLBACK(on_delete), &w);
}

void connect_page_close(ShellWindow& w) {
    g_signal_connect(w.webview, "close", G_CALLBACK(on_web_view_close), &w);
}

}  // namespace shell
