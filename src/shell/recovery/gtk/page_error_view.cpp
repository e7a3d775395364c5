#include "shell/recovery/gtk/page_error_view.h"

#include <memory>

#include "shell/page/gtk/main_response.h"
#include "shell/page/service_origins.h"
#include "shell/recovery/text_contrast.h"
#include "shell/translations.h"
#include "shell/window/gtk/window_environment.h"
#include "shell/window/gtk/window_registry.h"

namespace shell {
namespace {

// The service's own name, as its users know it: never translated.
constexpr const char* kServiceName = "Plexo";
// As tall as a GNOME header bar; its buttons have the header bar's size,
// with the icon theme's 16 px symbolic icons.
constexpr int kTitleHeight = 46;
constexpr int kWindowButton = 34;
// As large as the icon of a GNOME status page.
constexpr int kIconSize = 128;
// Leaves the window's own resize edges (5 logical pixels) uncovered.
constexpr int kEdge = 5;

// ---- glue: web view and widget signals to the view

gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error,
                        ShellWindow* w) {
    if (!w->error_view) return FALSE;
    PageFailure failure =
        classify_load_error(error ? g_quark_to_string(error->domain) : "", error ? error->code : 0);
    // A response that the view did not show ended the load: a proxy that
    // refused, or an answer that is not a page and not an accepted download.
    if (auto unshown = take_unshown_main_response(view);
        unshown && g_error_matches(error, WEBKIT_POLICY_ERROR,
                                   WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        failure = classify_unshown_response(*unshown, w->error_view->page_shown());
    if (failure != PageFailure::None) w->error_view->show(failure, uri ? uri : "");
    return TRUE;  // never the engine's own error page
}

gboolean on_tls_failed(WebKitWebView*, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                       ShellWindow* w) {
    // No exception is ever added for the certificate: the load stays failed.
    if (w->error_view) w->error_view->show(PageFailure::NotSecure, uri ? uri : "");
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ShellWindow* w) {
    // A note left by an earlier load is not this one's.
    if (event == WEBKIT_LOAD_STARTED) take_unshown_main_response(view);
    if (event == WEBKIT_LOAD_COMMITTED && w->error_view) w->error_view->on_load_committed();
}

// A web process that ends is reloaded, unless it keeps ending.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               ShellWindow* w) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    if (w->error_view) w->error_view->on_web_process_ended();
}

void on_network_changed(GNetworkMonitor*, gboolean available, PageErrorView* view) {
    view->on_network_changed(available);
}

void on_retry_clicked(GtkButton*, PageErrorView* view) { view->retry(); }
void on_back_clicked(GtkButton*, PageErrorView* view) { view->back_to_service(); }

gboolean on_title_press(GtkWidget*, GdkEventButton* event, ShellWindow* w) {
    if (event->button != 1) return FALSE;
    if (event->type == GDK_2BUTTON_PRESS) {
        if (w->maximized)
            gtk_window_unmaximize(w->window);
        else
            gtk_window_maximize(w->window);
        return TRUE;
    }
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    gtk_window_begin_move_drag(w->window, static_cast<int>(event->button),
                               static_cast<int>(event->x_root), static_cast<int>(event->y_root),
                               event->time);
    return TRUE;
}

void on_minimise_clicked(GtkButton*, ShellWindow* w) { gtk_window_iconify(w->window); }

// The close sequence destroys this view's widgets, so it runs after the click.
void on_close_clicked(GtkButton*, ShellWindow* w) {
    struct Request {
        WindowEnvironment* env;
        std::string label;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* request = static_cast<Request*>(data);
            request->env->close_window(request->label);
            return G_SOURCE_REMOVE;
        },
        new Request{w->env, w->label}, [](gpointer data) { delete static_cast<Request*>(data); });
}

void name_for_screen_readers(GtkWidget* widget, const char* name) {
    atk_object_set_name(gtk_widget_get_accessible(widget), name);
}

// A flat button with a symbolic icon, as in a header bar; it takes the focus
// from the keyboard only, so a click leaves the focus where it was.
GtkWidget* window_button(const char* icon, const char* name) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(button, name);
    name_for_screen_readers(button, name);
    gtk_widget_set_size_request(button, kWindowButton, kWindowButton);
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
}

// The focus ring: solid and in the text's own colour, so that it shows on
// any background the window has.
void add_focus_ring(GtkWidget* button) {
    auto provider = util::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(),
                                    "button:focus { outline-style: solid; outline-width: 2px; "
                                    "outline-color: currentColor; outline-offset: -4px; }",
                                    -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(button),
                                   GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

Colour colour_of(const GdkRGBA& rgba) { return {rgba.red, rgba.green, rgba.blue}; }

}  // namespace

PageErrorView::PageErrorView(ShellWindow& window, GtkBox* box, std::string service_address)
    : window_(window),
      text_colour_(util::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())),
      service_address_(std::move(service_address)),
      service_origins_(service_origins(window.env ? window.env->record.frontend_location
                                                  : std::optional<config::Url>())) {
    bind_translations();
    panel_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_margin_start(panel_, kEdge);
    gtk_widget_set_margin_end(panel_, kEdge);
    gtk_widget_set_margin_top(panel_, kEdge);
    gtk_widget_set_margin_bottom(panel_, kEdge);

    // The title area: the window's title, then minimise and close.
    GtkWidget* title_area = gtk_event_box_new();
    gtk_widget_set_size_request(title_area, -1, kTitleHeight);
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_margin_end(row, 6);
    window_title_ = gtk_label_new(gtk_window_get_title(window.window));
    gtk_widget_set_margin_start(window_title_, 12);
    gtk_label_set_xalign(GTK_LABEL(window_title_), 0);
    gtk_label_set_ellipsize(GTK_LABEL(window_title_), PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(row), window_title_, TRUE, TRUE, 0);
    GtkWidget* minimise = window_button("window-minimize-symbolic", _("Minimise"));
    GtkWidget* close = window_button("window-close-symbolic", _("Close"));
    window_buttons_ = {minimise, close};
    gtk_box_pack_start(GTK_BOX(row), minimise, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), close, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(title_area), row);
    g_signal_connect(title_area, "button-press-event", G_CALLBACK(on_title_press), &window);
    g_signal_connect(minimise, "clicked", G_CALLBACK(on_minimise_clicked), &window);
    g_signal_connect(close, "clicked", G_CALLBACK(on_close_clicked), &window);
    gtk_box_pack_start(GTK_BOX(panel_), title_area, FALSE, FALSE, 0);

    // The status: icon, title, sentence and what the user can do.
    alert_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_valign(alert_, GTK_ALIGN_CENTER);
    gtk_widget_set_halign(alert_, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_start(alert_, 24);
    gtk_widget_set_margin_end(alert_, 24);
    icon_ = GTK_IMAGE(gtk_image_new());
    gtk_image_set_pixel_size(icon_, kIconSize);
    gtk_widget_set_halign(GTK_WIDGET(icon_), GTK_ALIGN_CENTER);
    gtk_widget_set_margin_bottom(GTK_WIDGET(icon_), 12);
    // The icon repeats what the title says: screen readers skip it.
    atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(icon_)), ATK_ROLE_REDUNDANT_OBJECT);
    title_ = GTK_LABEL(gtk_label_new(nullptr));
    PangoAttrList* large = pango_attr_list_new();
    pango_attr_list_insert(large, pango_attr_scale_new(1.6));
    pango_attr_list_insert(large, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(title_, large);
    pango_attr_list_unref(large);
    gtk_label_set_line_wrap(title_, TRUE);
    gtk_label_set_justify(title_, GTK_JUSTIFY_CENTER);
    gtk_label_set_max_width_chars(title_, 40);
    atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(title_)), ATK_ROLE_HEADING);
    message_ = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_line_wrap(message_, TRUE);
    gtk_label_set_max_width_chars(message_, 60);
    gtk_label_set_justify(message_, GTK_JUSTIFY_CENTER);
    gtk_widget_set_margin_bottom(GTK_WIDGET(message_), 12);

    GtkWidget* actions = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_halign(actions, GTK_ALIGN_CENTER);
    retry_button_ = gtk_button_new_with_mnemonic(_("_Retry"));
    gtk_style_context_add_class(gtk_widget_get_style_context(retry_button_), "suggested-action");
    back_button_ = gtk_button_new_with_mnemonic(_("_Back to the service"));
    gtk_widget_set_no_show_all(back_button_, TRUE);
    gtk_box_pack_start(GTK_BOX(actions), retry_button_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(actions), back_button_, FALSE, FALSE, 0);
    for (GtkWidget* button : {retry_button_, back_button_, minimise, close}) add_focus_ring(button);

    gtk_container_add(GTK_CONTAINER(alert_), GTK_WIDGET(icon_));
    gtk_container_add(GTK_CONTAINER(alert_), GTK_WIDGET(title_));
    gtk_container_add(GTK_CONTAINER(alert_), GTK_WIDGET(message_));
    gtk_container_add(GTK_CONTAINER(alert_), actions);
    atk_object_set_role(gtk_widget_get_accessible(alert_), ATK_ROLE_ALERT);
    gtk_box_pack_start(GTK_BOX(panel_), alert_, TRUE, TRUE, 0);
    // Keeps the status centred in the window, not in the space under the title.
    GtkWidget* balance = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(balance, -1, kTitleHeight);
    gtk_box_pack_start(GTK_BOX(panel_), balance, FALSE, FALSE, 0);

    // What the user can do comes first from the keyboard, then the window's buttons.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GList* chain = g_list_append(nullptr, alert_);
    chain = g_list_append(chain, title_area);
    gtk_container_set_focus_chain(GTK_CONTAINER(panel_), chain);
    g_list_free(chain);
    G_GNUC_END_IGNORE_DEPRECATIONS

    for (GtkWidget* widget : {window_title_, GTK_WIDGET(icon_), GTK_WIDGET(title_),
                              GTK_WIDGET(message_), minimise, close})
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(text_colour_.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    gtk_box_pack_start(box, panel_, TRUE, TRUE, 0);
    gtk_widget_set_no_show_all(panel_, TRUE);
    g_signal_connect(retry_button_, "clicked", G_CALLBACK(on_retry_clicked), this);
    g_signal_connect(back_button_, "clicked", G_CALLBACK(on_back_clicked), this);

    WebKitWebView* view = window.webview;
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &window);
    g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), &window);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &window);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &window);
    network_handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                        G_CALLBACK(shell::on_network_changed), this);
}

PageErrorView::~PageErrorView() {
    // The widgets went with the window; only what outlives it is released here.
    cancel_retry();
    if (network_handler_) g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
}

// The texts keep the window's background and take the theme's text colour,
// or black or white where that would read at less than 4.5:1 on it (a
// background that the record or the page chose).
void PageErrorView::apply_text_colour() {
    GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(window_.window));
    GdkRGBA* background = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context),
                          GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &background, nullptr);
    GdkRGBA foreground{};
    gtk_style_context_get_color(context, gtk_style_context_get_state(context), &foreground);
    Colour text = colour_of(foreground);
    if (background && background->alpha > 0)
        text = readable_text_colour(colour_of(*background), colour_of(foreground));
    if (background) gdk_rgba_free(background);
    char css[96];
    g_snprintf(css, sizeof css, "* { color: rgb(%d, %d, %d); }", static_cast<int>(text.red * 255 + 0.5),
               static_cast<int>(text.green * 255 + 0.5), static_cast<int>(text.blue * 255 + 0.5));
    gtk_css_provider_load_from_data(text_colour_.get(), css, -1, nullptr);
}

void PageErrorView::show(PageFailure failure, const std::string& uri) {
    if (!window_.webview) return;
    failure_ = failure;
    if (!uri.empty()) failed_uri_ = uri;
    const FailureText text =
        failure_text(failure, failed_site(failed_uri_, service_origins_), kServiceName);
    gtk_image_set_from_icon_name(icon_, text.icon, GTK_ICON_SIZE_DIALOG);
    gtk_image_set_pixel_size(icon_, kIconSize);
    gtk_label_set_text(title_, text.title.c_str());
    gtk_label_set_text(message_, text.sentence.c_str());
    gtk_label_set_text(GTK_LABEL(window_title_), gtk_window_get_title(window_.window));
    AtkObject* alert = gtk_widget_get_accessible(alert_);
    atk_object_set_name(alert, text.title.c_str());
    atk_object_set_description(alert, text.sentence.c_str());
    gtk_widget_set_visible(back_button_, text.offers_way_back && !service_address_.empty());
    apply_text_colour();
    if (!gtk_widget_get_visible(panel_)) {
        gtk_widget_hide(GTK_WIDGET(window_.webview));
        gtk_widget_set_no_show_all(panel_, FALSE);
        gtk_widget_show_all(panel_);
        gtk_widget_grab_focus(retry_button_);
        // The keyboard is the way to this view for many: show where it is.
        gtk_window_set_focus_visible(window_.window, TRUE);
    }
    cancel_retry();
    // A crashing page is only reloaded when the user asks.
    if (failure != PageFailure::Crashed) schedule_retry();
}

void PageErrorView::hide() {
    failure_ = PageFailure::None;
    cancel_retry();
    schedule_.reset();
    gtk_widget_hide(panel_);
    if (window_.webview) {
        gtk_widget_show(GTK_WIDGET(window_.webview));
        gtk_widget_grab_focus(GTK_WIDGET(window_.webview));
    }
}

void PageErrorView::on_load_committed() {
    committed_ = true;
    if (showing()) hide();
}

void PageErrorView::on_network_changed(bool available) {
    if (!available || !showing() || failure_ == PageFailure::Crashed) return;
    schedule_.reset();
    retry();
}

ErrorViewHolder PageErrorView::create(ShellWindow& window, GtkBox* box,
                                      std::string service_address) {
    return ErrorViewHolder(new PageErrorView(window, box, std::move(service_address)),
                           [](PageErrorView* view) { delete view; });
}

void PageErrorView::on_web_process_ended() {
    committed_ = false;  // the page went with its process
    if (!window_.webview) return;
    if (crashes_.should_reload(CrashLimiter::Clock::now())) {
        webkit_web_view_reload(window_.webview);
        return;
    }
    const char* uri = webkit_web_view_get_uri(window_.webview);
    show(PageFailure::Crashed, uri ? uri : "");
}

void PageErrorView::retry() {
    if (!window_.webview || failed_uri_.empty()) return;
    cancel_retry();
    if (failure_ == PageFailure::Crashed) crashes_.reset();
    webkit_web_view_load_uri(window_.webview, failed_uri_.c_str());
}

// The other site is left for good: its address is no longer tried, and the
// service's first address is what a failure from here on retries.
void PageErrorView::back_to_service() {
    if (!window_.webview || service_address_.empty()) return;
    cancel_retry();
    schedule_.reset();
    failed_uri_ = service_address_;
    if (failure_ == PageFailure::Crashed) crashes_.reset();
    webkit_web_view_load_uri(window_.webview, service_address_.c_str());
}

void PageErrorView::schedule_retry() {
    retry_source_ = g_timeout_add_seconds(
        static_cast<guint>(schedule_.next_delay().count()),
        [](gpointer data) -> gboolean {
            auto* self = static_cast<PageErrorView*>(data);
            self->retry_source_ = 0;
            self->retry();
            return G_SOURCE_REMOVE;
        },
        this);
}

void PageErrorView::cancel_retry() {
    if (retry_source_) g_source_remove(retry_source_);
    retry_source_ = 0;
}

}  // namespace shell
