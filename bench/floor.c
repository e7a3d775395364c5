/* The floor: the least a WebKitGTK client can do. One GtkWindow with one
 * WebKitWebView, the web-process sandbox on as in Dorrant, loading one URL.
 * For the bridge benchmark it also answers a raw custom scheme ("bench-raw",
 * a fetch POST answered with "null") and a raw script-message handler
 * ("benchRaw", replied to with null): the transports without any bridge.
 *
 *   floor URL
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_raw_scheme(WebKitURISchemeRequest *request, gpointer unused) {
    (void)unused;
    static const char body[] = "null";
    GInputStream *stream = g_memory_input_stream_new_from_data(body, sizeof body - 1, NULL);
    WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(stream, sizeof body - 1);
    SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_content_type(response, "application/json");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

static gboolean on_raw_message(WebKitUserContentManager *manager, JSCValue *value,
                               WebKitScriptMessageReply *reply, gpointer unused) {
    (void)manager; (void)unused;
    JSCValue *answer = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        g_printerr("usage: floor URL\n");
        return 2;
    }
    gtk_init(NULL, NULL);
    WebKitWebContext *context = webkit_web_context_get_default();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    webkit_web_context_register_uri_scheme(context, "bench-raw", on_raw_scheme, NULL, NULL);
    WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench-raw");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench-raw");

    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "benchRaw", NULL);
    g_signal_connect(manager, "script-message-with-reply-received::benchRaw",
                     G_CALLBACK(on_raw_message), NULL);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    GtkWidget *view = g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                   "user-content-manager", manager, NULL);
    g_object_unref(manager);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
