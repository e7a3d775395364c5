// Builds the error view's widgets and shows what they say.
#include "shell/recovery/gtk/error_view_widgets.h"

#include "shell/recovery/text_contrast.h"
#include "shell/translations.h"
#include "util/owned.h"

namespace shell {
namespace {

// As large as the icon of a GNOME status page.
constexpr int kIconSize = 128;
// Leaves the window's own resize edges (5 logical pixels) uncovered.
constexpr int kEdge = 5;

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

// Large and bold, as a status page's title.
void make_heading(GtkLabel* label) {
    util::Owned<PangoAttrList, pango_attr_list_unref> large(pango_attr_list_new());
    pango_attr_list_insert(large.get(), pango_attr_scale_new(1.6));
    pango_attr_list_insert(large.get(), pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(label, large.get());
}

Colour colour_of(const GdkRGBA& rgba) { return {rgba.red, rgba.green, rgba.blue}; }

}  // namespace

ErrorViewWidgets::ErrorViewWidgets(ShellWindow& window, GtkBox* box)
    : window_(window), text_colour_(util::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new())) {
    bind_translations();
    panel_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_margin_start(panel_, kEdge);
    gtk_widget_set_margin_end(panel_, kEdge);
    gtk_widget_set_margin_top(panel_, kEdge);
    gtk_widget_set_margin_bottom(panel_, kEdge);

    chrome_ = build_window_chrome(window);
    gtk_box_pack_start(GTK_BOX(panel_), chrome_.area, FALSE, FALSE, 0);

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
    make_heading(title_);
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
    // Retry holds a spinner beside its label, which show while a try runs.
    retry_button_ = gtk_button_new();
    GtkWidget* retry_content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(retry_content, GTK_ALIGN_CENTER);
    retry_spinner_ = gtk_spinner_new();
    gtk_widget_set_no_show_all(retry_spinner_, TRUE);
    // The button's name says it already.
    AtkObject* spinner = gtk_widget_get_accessible(retry_spinner_);
    atk_object_set_role(spinner, ATK_ROLE_REDUNDANT_OBJECT);
    atk_object_set_name(spinner, "");
    atk_object_set_description(spinner, "");
    retry_label_ = GTK_LABEL(gtk_label_new_with_mnemonic(_("_Retry")));
    gtk_label_set_mnemonic_widget(retry_label_, retry_button_);
    gtk_box_pack_start(GTK_BOX(retry_content), retry_spinner_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(retry_content), GTK_WIDGET(retry_label_), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(retry_button_), retry_content);
    // Named from the start: ATK tells readers of a name's changes, not of the first one.
    atk_object_set_name(gtk_widget_get_accessible(retry_button_), gtk_label_get_text(retry_label_));
    gtk_style_context_add_class(gtk_widget_get_style_context(retry_button_), "suggested-action");
    back_button_ = gtk_button_new_with_mnemonic(_("_Back to the service"));
    gtk_widget_set_no_show_all(back_button_, TRUE);
    gtk_box_pack_start(GTK_BOX(actions), retry_button_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(actions), back_button_, FALSE, FALSE, 0);
    for (GtkWidget* button : {retry_button_, back_button_, chrome_.minimise, chrome_.close})
        add_focus_ring(button);

    gtk_container_add(GTK_CONTAINER(alert_), GTK_WIDGET(icon_));
    gtk_container_add(GTK_CONTAINER(alert_), GTK_WIDGET(title_));
    gtk_container_add(GTK_CONTAINER(alert_), GTK_WIDGET(message_));
    gtk_container_add(GTK_CONTAINER(alert_), actions);
    atk_object_set_role(gtk_widget_get_accessible(alert_), ATK_ROLE_ALERT);
    gtk_box_pack_start(GTK_BOX(panel_), alert_, TRUE, TRUE, 0);
    // Keeps the status centred in the window, not in the space under the title.
    GtkWidget* balance = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(balance, -1, kWindowChromeHeight);
    gtk_box_pack_start(GTK_BOX(panel_), balance, FALSE, FALSE, 0);

    // What the user can do comes first from the keyboard, then the window's buttons.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    util::Owned<GList, g_list_free> chain(g_list_append(g_list_append(nullptr, alert_), chrome_.area));
    gtk_container_set_focus_chain(GTK_CONTAINER(panel_), chain.get());
    G_GNUC_END_IGNORE_DEPRECATIONS

    for (GtkWidget* widget : {GTK_WIDGET(chrome_.title), GTK_WIDGET(icon_), GTK_WIDGET(title_),
                              GTK_WIDGET(message_), chrome_.minimise, chrome_.close})
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                       GTK_STYLE_PROVIDER(text_colour_.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    gtk_box_pack_start(box, panel_, TRUE, TRUE, 0);
    gtk_widget_set_no_show_all(panel_, TRUE);
}

// The texts keep the window's background and take the theme's text colour,
// or black or white where that would read at less than 4.5:1 on it (a
// background that the record or the page chose).
void ErrorViewWidgets::apply_text_colour() {
    GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(window_.window));
    GdkRGBA* boxed_background = nullptr;
    gtk_style_context_get(context, gtk_style_context_get_state(context),
                          GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &boxed_background, nullptr);
    util::Owned<GdkRGBA, gdk_rgba_free> background(boxed_background);
    GdkRGBA foreground{};
    gtk_style_context_get_color(context, gtk_style_context_get_state(context), &foreground);
    Colour text = colour_of(foreground);
    if (background && background->alpha > 0)
        text = readable_text_colour(colour_of(*background), colour_of(foreground));
    char css[96];
    g_snprintf(css, sizeof css, "* { color: rgb(%d, %d, %d); }", static_cast<int>(text.red * 255 + 0.5),
               static_cast<int>(text.green * 255 + 0.5), static_cast<int>(text.blue * 255 + 0.5));
    gtk_css_provider_load_from_data(text_colour_.get(), css, -1, nullptr);
}

void ErrorViewWidgets::set_trying(bool trying) {
    if (trying == trying_) return;
    trying_ = trying;
    if (trying)
        gtk_label_set_text(retry_label_, _("Trying again…"));
    else
        gtk_label_set_text_with_mnemonic(retry_label_, _("_Retry"));
    gtk_widget_set_visible(retry_spinner_, trying);
    if (trying)
        gtk_spinner_start(GTK_SPINNER(retry_spinner_));
    else
        gtk_spinner_stop(GTK_SPINNER(retry_spinner_));
    // Dimmed while busy, yet it keeps the focus where the user left it.
    GtkStyleContext* style = gtk_widget_get_style_context(retry_button_);
    if (trying)
        gtk_style_context_add_class(style, "dim-label");
    else
        gtk_style_context_remove_class(style, "dim-label");
    // Named after what it shows, so that a reader on the button hears the change.
    AtkObject* button = gtk_widget_get_accessible(retry_button_);
    atk_object_set_name(button, gtk_label_get_text(retry_label_));
    atk_object_notify_state_change(button, ATK_STATE_BUSY, trying);
}

void ErrorViewWidgets::say(const FailureText& text, bool way_back) {
    set_trying(false);
    gtk_image_set_from_icon_name(icon_, text.icon, GTK_ICON_SIZE_DIALOG);
    gtk_image_set_pixel_size(icon_, kIconSize);
    gtk_label_set_text(title_, text.title.c_str());
    gtk_label_set_text(message_, text.sentence.c_str());
    refresh_window_title(chrome_, window_);
    AtkObject* alert = gtk_widget_get_accessible(alert_);
    atk_object_set_name(alert, text.title.c_str());
    atk_object_set_description(alert, text.sentence.c_str());
    gtk_widget_set_visible(back_button_, way_back);
    apply_text_colour();
}

void ErrorViewWidgets::reveal() {
    if (revealed()) return;
    gtk_widget_hide(GTK_WIDGET(window_.webview));
    gtk_widget_set_no_show_all(panel_, FALSE);
    gtk_widget_show_all(panel_);
    gtk_widget_grab_focus(retry_button_);
    // The keyboard is the way to this view for many: show where it is.
    gtk_window_set_focus_visible(window_.window, TRUE);
}

void ErrorViewWidgets::conceal() {
    set_trying(false);
    gtk_widget_hide(panel_);
    if (window_.webview) {
        gtk_widget_show(GTK_WIDGET(window_.webview));
        gtk_widget_grab_focus(GTK_WIDGET(window_.webview));
    }
}

}  // namespace shell
