#include "shell/dialogs/gtk/dialog_window.h"

#include <utility>

#include "util/boxed_callback.h"
#include "util/glib_holders.h"
#include "util/owned.h"

namespace shell {
namespace {

// A page's message scrolls beyond this height, in logical pixels.
constexpr int kMessageHeight = 320;

void make_heading(GtkLabel* label) {
    util::Owned<PangoAttrList, pango_attr_list_unref> large(pango_attr_list_new());
    pango_attr_list_insert(large.get(), pango_attr_scale_new(1.2));
    pango_attr_list_insert(large.get(), pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    gtk_label_set_attributes(label, large.get());
}

GtkLabel* wrapped_label(const std::string& text) {
    GtkLabel* label = GTK_LABEL(gtk_label_new(text.c_str()));
    gtk_label_set_line_wrap(label, TRUE);
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(label, 60);
    gtk_label_set_xalign(label, 0);
    return label;
}

// How long an answered dialog's window stays hidden before it is destroyed:
// the accessibility bridge and the screen readers that heard it hide still
// ask about its objects for a moment, and objects destroyed under their
// questions make the bridge fail (ATK criticals). GTK, too, is still busy
// with the button that answered when its "clicked" handlers return.
constexpr guint kHiddenLifetimeMs = 2000;

void destroy_when_unheard(GtkWidget* window) {
    gtk_widget_hide(window);
    using Held = util::GObjectPtr<GtkWidget>;
    util::Boxed<Held> held(Held::ref(window));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT_IDLE, kHiddenLifetimeMs,
        [](gpointer data) -> gboolean {
            gtk_widget_destroy(util::Boxed<Held>::from(data).get());
            return G_SOURCE_REMOVE;
        },
        held.hand_over(), util::Boxed<Held>::destroy);
}

}  // namespace

DialogWindow::DialogWindow(GtkWindow* parent, const DialogTexts& texts,
                           const std::optional<std::string>& field, Answered answered)
    : answered_(std::move(answered)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, texts.title.c_str());
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_transient_for(window, parent);
    // Not modal: a window manager may refuse to close a window under a modal
    // one, and the close must end the run while the page waits in its call.
    gtk_window_set_modal(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_default_size(window, 420, -1);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    g_object_set(box, "margin", 18, nullptr);
    gtk_container_add(GTK_CONTAINER(window), box);

    // Who asks, where the page cannot draw: a desktop that gives dialogs no
    // title bar still shows it.
    GtkLabel* title = wrapped_label(texts.title);
    make_heading(title);
    atk_object_set_role(gtk_widget_get_accessible(GTK_WIDGET(title)), ATK_ROLE_HEADING);
    gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(title), FALSE, FALSE, 0);

    GtkLabel* message = wrapped_label(texts.message);
    gtk_label_set_selectable(message, TRUE);
    gtk_widget_set_can_focus(GTK_WIDGET(message), FALSE);  // the buttons come first from the keyboard
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroller), kMessageHeight);
    gtk_container_add(GTK_CONTAINER(scroller), GTK_WIDGET(message));
    gtk_widget_set_no_show_all(scroller, texts.message.empty());
    gtk_box_pack_start(GTK_BOX(box), scroller, FALSE, FALSE, 0);

    if (field) {
        field_ = GTK_ENTRY(gtk_entry_new());
        gtk_entry_set_text(field_, field->c_str());
        gtk_entry_set_activates_default(field_, TRUE);
        // Read as the message's field: its label is what the page asked.
        gtk_label_set_mnemonic_widget(message, GTK_WIDGET(field_));
        atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(field_)),
                            texts.message.empty() ? texts.title.c_str() : texts.message.c_str());
        gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(field_), FALSE, FALSE, 0);
    }
    if (!texts.stop_offer.empty()) {
        stop_ = GTK_TOGGLE_BUTTON(gtk_check_button_new_with_mnemonic(texts.stop_offer.c_str()));
        gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(stop_), FALSE, FALSE, 0);
    }

    GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
    gtk_box_set_spacing(GTK_BOX(buttons), 6);
    gtk_widget_set_margin_top(buttons, 6);
    if (!texts.cancel.empty()) {
        GtkWidget* cancel = gtk_button_new_with_mnemonic(texts.cancel.c_str());
        connections_.emplace_back(cancel, g_signal_connect(cancel, "clicked", G_CALLBACK(on_clicked), this));
        gtk_container_add(GTK_CONTAINER(buttons), cancel);
    }
    accept_ = gtk_button_new_with_mnemonic(texts.accept.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(accept_), "suggested-action");
    gtk_widget_set_can_default(accept_, TRUE);
    connections_.emplace_back(accept_, g_signal_connect(accept_, "clicked", G_CALLBACK(on_clicked), this));
    gtk_container_add(GTK_CONTAINER(buttons), accept_);
    gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);

    AtkObject* accessible = gtk_widget_get_accessible(window_);
    atk_object_set_role(accessible, ATK_ROLE_DIALOG);
    if (!texts.message.empty()) atk_object_set_description(accessible, texts.message.c_str());

    connections_.emplace_back(window_, g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this));
    connections_.emplace_back(window_, g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key), this));
    gtk_window_set_default(window, accept_);
    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(field_ ? GTK_WIDGET(field_) : accept_);
    gtk_window_present(window);
}

DialogWindow::~DialogWindow() {
    if (!window_) return;
    connections_.clear();
    gtk_widget_destroy(window_);
}

void DialogWindow::on_clicked(GtkButton* button, DialogWindow* self) {
    self->answer(GTK_WIDGET(button) == self->accept_);
}

gboolean DialogWindow::on_delete(GtkWidget*, GdkEvent*, DialogWindow* self) {
    self->answer(false);
    return TRUE;  // the owner destroys the window
}

gboolean DialogWindow::on_key(GtkWidget*, GdkEventKey* event, DialogWindow* self) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    self->answer(false);
    return TRUE;
}

void DialogWindow::answer(bool accepted) {
    if (!answered_) return;
    DialogAnswer result;
    result.accepted = accepted;
    if (accepted && field_) result.text = gtk_entry_get_text(field_);
    result.stop = stop_ && gtk_toggle_button_get_active(stop_);
    connections_.clear();
    destroy_when_unheard(std::exchange(window_, nullptr));
    field_ = nullptr;
    stop_ = nullptr;
    // Taken out first: the callback may destroy this object.
    Answered answered = std::move(answered_);
    answered_ = nullptr;
    answered(result);
}

}  // namespace shell
