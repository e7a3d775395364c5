/*
 * Builds a window in two phases, so that it can be on screen before any web view exists. The first
 * phase makes the GTK window with an empty box and returns it to the caller, which registers it.
 * The second makes the web view, connects the page's services to it, packs it into that box and
 * only then starts the load. The ShellWindow carries the state from one phase to the other, while
 * the WindowEnvironment supplies what all windows share, such as the web context, the transports
 * and the plug-in scripts.
 */
#include "shell/app/gtk/window_factory.h"

#include <nlohmann/json.hpp>

#include "shell/bridge/gtk/script_world.h"
#include "shell/bridge/gtk/transports.h"
#include "shell/dialogs/gtk/page_dialogs.h"
#include "shell/downloads/gtk/downloads.h"
#include "shell/keys/gtk/page_keys.h"
#include "shell/links/gtk/desktop_links.h"
#include "shell/notifications/gtk/page_notifications.h"
#include "shell/page/first_url.h"
#include "shell/page/gtk/document_watch.h"
#include "shell/page/page_scripts.h"
#include "shell/page/service_origins.h"
#include "shell/printing/gtk/page_printing.h"
#include "shell/recovery/gtk/page_error_view.h"
#include "shell/window/acceleration.h"
#include "shell/window/geometry.h"
#include "shell/window/gtk/window_input.h"
#include "shell/zoom/gtk/page_zoom.h"
#include "util/startup_trace.h"
#include "util/owned.h"

namespace shell {
namespace {

// Styles this one window through a provider on its own style context; other windows keep their
// background.
void apply_background(GtkWindow* window, const config::Rgba& color) {
    auto provider = util::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    // CSS wants a decimal point whatever the locale's decimal separator is.
    char alpha[G_ASCII_DTOSTR_BUF_SIZE];
    // The alpha byte becomes a fraction with four decimals: 128 / 255.0 is written as 0.5020.
    g_ascii_formatd(alpha, sizeof alpha, "%.4f", color.alpha / 255.0);
    // With every channel at 255 the rule is 57 characters long, well within the buffer.
    char css[128];
    g_snprintf(css, sizeof css, "window { background-color: rgba(%u, %u, %u, %s); }", color.red,
               color.green, color.blue, alpha);
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void apply_icon(GtkWindow* window, const config::DefaultIcon& icon) {
    // The pixbuf reads height times row stride bytes whatever it is given, so pixels of any other
    // length are refused and no icon is set here.
    if (icon.rgba.size() != size_t(icon.kWidth) * icon.kHeight * 4) return;
    // g_bytes_new copies the pixels, so the icon does not depend on the record staying alive.
    util::GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    auto pixbuf = util::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.kWidth, icon.kHeight, icon.kWidth * 4));
    gtk_window_set_icon(window, pixbuf.get());
}

// Centres on the primary monitor's work area; without one, the window system places it.
void centre(ShellWindow& shell_window, int width, int height) {
    GtkWindow* window = shell_window.window;
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some displays name no primary monitor. A sole monitor is then the obvious choice; with two
    // or more, the function gives up and leaves requested_position untouched.
    if (!monitor && display && gdk_display_get_n_monitors(display) == 1)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    Point position = centred_position(WorkArea{area.x, area.y, area.width, area.height},
                                      gdk_monitor_get_scale_factor(monitor), width, height);
    gtk_window_move(window, position.x, position.y);
    // The move above takes GTK's unscaled coordinates, while the recorded position is multiplied
    // by the window's scale: a move to (100, 50) at scale 2 is recorded as (200, 100).
    const int scale = shell_window.scale();
    shell_window.requested_position = OuterPosition{position.x * scale, position.y * scale};
}

// Once per window: when the window system first showed it.
gboolean trace_first_map(GtkWidget* window, GdkEvent*, gpointer) {
    util::trace_stage("mapped");
    // Matches on both function and data, so the null here must stay the same as the data given
    // when the handler is connected.
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(trace_first_map), nullptr);
    return FALSE;
}

void trace_load_event(WebKitWebView*, WebKitLoadEvent event) {
    // Indexed directly by WebKitLoadEvent, whose values run from 0 (started) to 3 (finished), so
    // the order of the names matters.
    static const char* names[] = {"load-started", "load-redirected", "load-committed",
                                  "load-finished"};
    util::trace_stage(names[event]);
}

// Returns a view that no container holds yet; the caller must pack it. The steps that can fail
// without a view, the URL and the scripts, come first, so that an error there leaves shell_window
// unchanged.
util::Result<WebKitWebView*> create_web_view(const config::WindowEntry& entry,
                                             WindowEnvironment& env, ShellWindow& shell_window) {
    auto url = first_url(entry.url, env.record.frontend_location);
    if (!url) return url.error();

    auto scripts = build_page_scripts(
        env.record, ScriptContext{entry.label, entry.label, env.invoke_key, env.plugin_scripts});
    if (!scripts) return scripts.error();

    seed_notification_permissions(env.web_context, service_origins(env.record.frontend_location));
    auto content_manager =
        util::GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    auto policies = util::GObjectPtr<WebKitWebsitePolicies>::adopt(webkit_website_policies_new_with_policies(
        "autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    // These four properties can be set only at construction, so the content manager and the
    // policies have to exist before the view does. The view keeps its own references, and the
    // local holders may let go at the end of the function.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", env.web_context, "user-content-manager",
        content_manager.get(), "website-policies", policies.get(), "is-controlled-by-automation",
        env.automation, nullptr));

    // With no colour in the entry the page's backdrop is opaque white. The window itself gets a
    // background rule only when the entry names a colour.
    const config::Rgba color = entry.background_color.value_or(config::Rgba{255, 255, 255, 255});
    GdkRGBA rgba{color.red / 255.0, color.green / 255.0, color.blue / 255.0, color.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    if (entry.user_agent) webkit_settings_set_user_agent(settings, entry.user_agent->c_str());
    webkit_settings_set_enable_javascript(settings, !entry.javascript_disabled);
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_enable_webaudio(settings, TRUE);
    webkit_settings_set_enable_page_cache(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Developer tools stay off unless the entry turns them on explicitly.
    webkit_settings_set_enable_developer_extras(settings, entry.devtools.value_or(false));
    // Composed text is not shown inline while it is being typed.
    if (WebKitInputMethodContext* input = webkit_web_view_get_input_method_context(view))
        webkit_input_method_context_set_enable_preedit(input, FALSE);
    // Only Never overrides the policy; any other value keeps WebKit's own default.
    if (env.acceleration == Acceleration::Never)
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    util::trace_stage("web-view");
    // Set ahead of the connect calls below, several of which are given the window object and not
    // the view itself.
    shell_window.webview = view;
    watch_download_requests(shell_window, service_origins(env.record.frontend_location));
    // Ahead of the navigation policy, which decides every navigation it is asked.
    if (auto links = connect_desktop_links(shell_window, content_manager.get(),
                                           service_origins(env.record.frontend_location));
        !links)
        return links.error();
    if (auto input = connect_web_view_input(shell_window, env); !input) return input.error();
    watch_committed_document(shell_window);
    // The message handler and the scripts are put in place before the caller requests the first
    // load, so the first page already has them.
    if (auto attached = env.transports.attach_message_handler(content_manager.get(), entry.label);
        !attached)
        return attached.error();

    // Added in the order build_page_scripts returned them, and for the top frame only, so embedded
    // frames are not given them.
    for (const std::string& source : *scripts)
        add_document_script(content_manager.get(), source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                            ScriptWorld::Page);
    if (auto printing = connect_page_printing(shell_window, content_manager.get(),
                                              service_origins(env.record.frontend_location));
        !printing)
        return printing.error();
    if (auto dialogs = connect_page_dialogs(shell_window, content_manager.get(),
                                            service_origins(env.record.frontend_location),
                                            env.automation);
        !dialogs)
        return dialogs.error();
    util::trace_stage("scripts");
    connect_page_notifications(view);
    connect_page_zoom(view, entry.label, env.record.identifier);
    return view;
}

}  // namespace

util::Result<std::unique_ptr<ShellWindow>> create_window_from_entry(
    const config::WindowEntry& entry, WindowEnvironment& env, WindowRegistry& registry) {
    // This only checks for a duplicate. The caller inserts the finished window into the registry,
    // and must do so before building the next one for the check to hold.
    if (registry.find(entry.label))
        return util::Error{"a window with the label \"" + entry.label + "\" already exists"};
    // The URL is resolved here just to fail early: a bad entry is reported before its window is
    // built, not once the window is already on screen. attach_web_view resolves it again for use.
    if (auto url = first_url(entry.url, env.record.frontend_location); !url) return url.error();

    auto shell_window = std::make_unique<ShellWindow>();
    shell_window->label = entry.label;
    shell_window->resizable = entry.resizable;
    shell_window->drag_drop_enabled = entry.drag_drop_enabled;

    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    shell_window->window = window;
    gtk_window_set_title(window, entry.title.c_str());
    apply_icon(window, env.record.default_icon);
    // The resize that follows replaces this default, as the window has not been shown yet.
    // Fractions are cut off, so a width of 800.5 gives 800.
    gtk_window_set_default_size(window, 1, 1);
    gtk_window_resize(window, static_cast<int>(entry.width), static_cast<int>(entry.height));
    gtk_window_set_resizable(window, entry.resizable);
    gtk_window_set_deletable(window, entry.closable);
    // One bound is enough to set the hint, and the missing one counts as 0: a minimum width of 400
    // alone gives 400 by 0, which leaves the height free.
    if (entry.min_width || entry.min_height) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(entry.min_width.value_or(0));
        hints.min_height = static_cast<int>(entry.min_height.value_or(0));
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    // Uses the size the entry asks for, since the window has not been laid out yet.
    if (entry.center) centre(*shell_window, static_cast<int>(entry.width), static_cast<int>(entry.height));
    // attach_web_view finds this box again as the window's only child and casts it to a GtkBox, so
    // nothing may take its place or be wrapped around it.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_window_set_decorated(window, entry.decorations);
    if (entry.background_color) apply_background(window, *entry.background_color);
    connect_window_events(*shell_window, env);
    if (util::startup_trace_enabled())
        g_signal_connect(window, "map-event", G_CALLBACK(trace_first_map), nullptr);
    util::trace_stage("window");
    return shell_window;
}

// Expects a window from create_window_from_entry that has no view yet. The order matters: the view
// is created with its handlers, packed, given its error view and keys, and only then told to load.
util::Result<void> attach_web_view(const config::WindowEntry& entry, WindowEnvironment& env,
                                   ShellWindow& shell_window) {
    auto url = first_url(entry.url, env.record.frontend_location);
    if (!url) return url.error();
    auto view = create_web_view(entry, env, shell_window);
    if (!view) return view.error();
    GtkBox* box = GTK_BOX(gtk_bin_get_child(GTK_BIN(shell_window.window)));
    // The find bar goes over the page, in an overlay that shows while the page does.
    GtkWidget* overlay = gtk_overlay_new();
    // Adding the view to the overlay takes over its floating reference; from here the widget tree
    // owns it.
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(*view));
    gtk_box_pack_start(box, overlay, TRUE, TRUE, 0);
    // The overlay shows while the page does: the error view hides the page in
    // its place, and an empty overlay would still take half the window.
    auto follow_page = +[](GObject* page, GParamSpec*, GtkWidget* shown) {
        gtk_widget_set_visible(shown, gtk_widget_get_visible(GTK_WIDGET(page)));
    };
    // Tied to the overlay's lifetime, so the handler is dropped with the overlay and is never
    // called with a destroyed widget.
    g_signal_connect_object(*view, "notify::visible", G_CALLBACK(follow_page), overlay,
                            GConnectFlags(0));
    shell_window.error_view = PageErrorView::create(shell_window, box, url->serialize());
    connect_page_keys(shell_window, GTK_OVERLAY(overlay),
                      entry.background_color.value_or(config::Rgba{255, 255, 255, 255}));
    util::trace_stage("packed");

    // Loads the same serialised URL that the error view was given above.
    webkit_web_view_load_uri(*view, url->serialize().c_str());
    util::trace_stage("load-requested");
    if (util::startup_trace_enabled())
        g_signal_connect(*view, "load-changed", G_CALLBACK(trace_load_event), nullptr);
    // The view and overlay are shown one by one because a visible window has already had its
    // show_all, which could not reach widgets added later.
    gtk_widget_show(GTK_WIDGET(*view));
    gtk_widget_show(overlay);
    if (entry.focus) gtk_widget_grab_focus(GTK_WIDGET(*view));
    return util::success();
}

}  // namespace shell
