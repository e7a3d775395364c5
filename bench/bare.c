/* The bare engine: a WebKitGTK client with the web view that Dorrant must
 * have and nothing that Dorrant adds. A frameless 1280 x 820 window, a
 * persistent web context (data and cache in one directory, a plain-text cookie
 * file), the web-process sandbox on, the user agent given, autoplay allowed,
 * script, WebGL, Web Audio and the page cache on, navigation gestures, the
 * developer extras and the input method's pre-edit off; drawn without
 * compositing where Dorrant draws without it (no render node, or software GL
 * forced). Left at the engine's defaults: the memory-pressure limit, spell
 * checking, the cache model; and no bridge, no injected scripts, no plug-ins.
 *
 *   bare URL USER_AGENT DATA_DIRECTORY
 *
 * For trying a setting before Dorrant takes it, and only then (unset, the
 * engine's defaults stay): BARE_MEMORY_LIMIT_MIB, the web process's
 * memory-pressure limit; BARE_CACHE_MODEL, "viewer", "browser" or
 * "document-browser"; BARE_SMOOTH_SCROLLING, 0 or 1.
 */
#include <dirent.h>
#include <stdlib.h>
#include <string.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* The same rule as Dorrant's: compositing only with a render node and no
 * forced software GL. */
static gboolean draws_without_compositing(void) {
    gboolean render_node = FALSE;
    DIR *dri = opendir("/dev/dri");
    if (dri) {
        struct dirent *entry;
        while ((entry = readdir(dri)))
            if (strncmp(entry->d_name, "renderD", 7) == 0) render_node = TRUE;
        closedir(dri);
    }
    const char *software = getenv("LIBGL_ALWAYS_SOFTWARE");
    gboolean forced = software && *software && strcmp(software, "0") && strcmp(software, "false");
    return !render_node || forced;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        g_printerr("usage: bare URL USER_AGENT DATA_DIRECTORY\n");
        return 2;
    }
    const gboolean software = draws_without_compositing();
    if (software) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    gtk_init(NULL, NULL);
    g_mkdir_with_parents(argv[3], 0700);

    g_autoptr(WebKitWebsiteDataManager) data = webkit_website_data_manager_new(
        "base-data-directory", argv[3], "base-cache-directory", argv[3], NULL);
    g_autofree char *cookies = g_build_filename(argv[3], "cookies", NULL);
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                 cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    g_autoptr(WebKitMemoryPressureSettings) pressure = webkit_memory_pressure_settings_new();
    const char *limit = getenv("BARE_MEMORY_LIMIT_MIB");
    if (limit) webkit_memory_pressure_settings_set_memory_limit(pressure, (guint)atoi(limit));
    g_autoptr(WebKitWebContext) context =
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                     limit ? "memory-pressure-settings" : NULL, pressure, NULL);
    const char *model = getenv("BARE_CACHE_MODEL");
    if (model)
        webkit_web_context_set_cache_model(
            context, !strcmp(model, "viewer")   ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
                     : !strcmp(model, "browser") ? WEBKIT_CACHE_MODEL_WEB_BROWSER
                                                 : WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    webkit_web_context_set_sandbox_enabled(context, TRUE);

    g_autoptr(WebKitWebsitePolicies) policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, NULL);
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    WebKitWebView *view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                       "website-policies", policies, NULL));
    const GdkRGBA background = {5 / 255.0, 150 / 255.0, 105 / 255.0, 1.0};
    webkit_web_view_set_background_color(view, &background);
    WebKitSettings *settings = webkit_web_view_get_settings(view);
    webkit_settings_set_user_agent(settings, argv[2]);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_enable_webaudio(settings, TRUE);
    webkit_settings_set_enable_page_cache(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    WebKitInputMethodContext *input = webkit_web_view_get_input_method_context(view);
    if (input) webkit_input_method_context_set_enable_preedit(input, FALSE);
    const char *smooth = getenv("BARE_SMOOTH_SCROLLING");
    if (smooth) webkit_settings_set_enable_smooth_scrolling(settings, atoi(smooth) != 0);
    if (software)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    webkit_web_view_load_uri(view, argv[1]);
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
    return 0;
}
