/*
 * Builds a small GTK bar with an entry, a status label and buttons, and drives the view's WebKit
 * find controller with it. Text changes and finished page loads lead to search(), the buttons and
 * the entry's other signals to step() or close(). The controller answers later through its own
 * signals, which update matches_, and show_status() then redraws the label from it. The widget's
 * visibility is the only record of the bar being open. Once the view is destroyed, view_ and
 * controller_ are null and searching and stepping stop.
 */
#include "shell/find/gtk/find_bar.h"

#include <string>

#include "shell/translations.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Clear of the window's resize edges and of the page's scroll bar.
constexpr int kMargin = 16;

void on_search_changed(GtkSearchEntry*, FindBar* bar) { bar->on_text_changed(); }
void on_next_match(GtkWidget*, FindBar* bar) { bar->next(); }
void on_previous_match(GtkWidget*, FindBar* bar) { bar->previous(); }
void on_stop_search(GtkWidget*, FindBar* bar) { bar->close(); }
void on_found_text(WebKitFindController*, guint count, FindBar* bar) { bar->on_found(count); }
void on_failed_to_find(WebKitFindController*, FindBar* bar) { bar->on_not_found(); }
void on_counted_matches(WebKitFindController*, guint count, FindBar* bar) { bar->on_counted(count); }
void on_view_destroy(GtkWidget*, FindBar* bar) { bar->on_view_gone(); }

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, FindBar* bar) {
    if (event == WEBKIT_LOAD_FINISHED) bar->on_page_loaded();
}

GtkWidget* named_button(const char* icon, const char* name) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_tooltip_text(button, name);
    atk_object_set_name(gtk_widget_get_accessible(button), name);
    return button;
}

// The provider is added to the bar's own style context, so the rules reach this one box and not
// the entry or buttons inside it. The context keeps its own reference once the local one is
// dropped.
void apply_style(GtkWidget* bar, const config::Rgba& color) {
    auto provider = util::GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    char alpha[G_ASCII_DTOSTR_BUF_SIZE];
    // Writes a dot as the decimal sign in every locale, where printf may write a comma that would
    // break the rgba() syntax. An alpha of 51 gives 0.2000.
    g_ascii_formatd(alpha, sizeof alpha, "%.4f", color.alpha / 255.0);
    util::GCharPtr css(g_strdup_printf(
        "box { background-color: rgba(%u, %u, %u, %s); border: 1px solid alpha(currentColor, 0.25);"
        " border-radius: 6px; padding: 4px 4px 4px 8px;"
        " box-shadow: 0 2px 6px alpha(black, 0.25); }",
        color.red, color.green, color.blue, alpha));
    gtk_css_provider_load_from_data(provider.get(), css.get(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(bar), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

FindBar::FindBar(WebKitWebView* view, GtkOverlay* overlay, const config::Rgba& background)
    : view_(view), controller_(webkit_web_view_get_find_controller(view)) {
    bind_translations();
    bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_set_halign(bar_, GTK_ALIGN_END);
    gtk_widget_set_valign(bar_, GTK_ALIGN_END);
    gtk_widget_set_margin_end(bar_, kMargin);
    gtk_widget_set_margin_bottom(bar_, kMargin);
    apply_style(bar_, background);

    GtkWidget* entry = gtk_search_entry_new();
    entry_ = GTK_ENTRY(entry);
    gtk_entry_set_width_chars(entry_, 24);
    gtk_entry_set_placeholder_text(entry_, _("Find in page"));
    atk_object_set_name(gtk_widget_get_accessible(entry), _("Find in page"));
    status_ = GTK_LABEL(gtk_label_new(nullptr));
    // Room for ten characters keeps the bar from changing its width between short statuses, such
    // as an empty one and "1 of 2".
    gtk_label_set_width_chars(status_, 10);
    gtk_widget_set_margin_start(GTK_WIDGET(status_), 4);
    gtk_widget_set_margin_end(GTK_WIDGET(status_), 4);
    GtkWidget* previous = named_button("go-up-symbolic", _("Previous match"));
    GtkWidget* next = named_button("go-down-symbolic", _("Next match"));
    GtkWidget* close = named_button("window-close-symbolic", _("Close find bar"));
    gtk_container_add(GTK_CONTAINER(bar_), entry);
    gtk_container_add(GTK_CONTAINER(bar_), GTK_WIDGET(status_));
    gtk_container_add(GTK_CONTAINER(bar_), previous);
    gtk_container_add(GTK_CONTAINER(bar_), next);
    gtk_container_add(GTK_CONTAINER(bar_), close);
    // The children must be shown first, since show_all skips a widget marked no-show-all. With the
    // bar itself hidden and marked, a later show_all on the window leaves it closed.
    gtk_widget_show_all(bar_);
    gtk_widget_hide(bar_);
    gtk_widget_set_no_show_all(bar_, TRUE);
    gtk_overlay_add_overlay(overlay, bar_);

    // GtkSearchEntry sends this a short while after the last keystroke, not at each one, so it can
    // also come once the bar has closed.
    g_signal_connect(entry, "search-changed", G_CALLBACK(on_search_changed), this);
    g_signal_connect(entry, "next-match", G_CALLBACK(on_next_match), this);
    g_signal_connect(entry, "previous-match", G_CALLBACK(on_previous_match), this);
    g_signal_connect(entry, "stop-search", G_CALLBACK(on_stop_search), this);
    g_signal_connect(previous, "clicked", G_CALLBACK(on_previous_match), this);
    g_signal_connect(next, "clicked", G_CALLBACK(on_next_match), this);
    g_signal_connect(close, "clicked", G_CALLBACK(on_stop_search), this);

    g_signal_connect(controller_, "found-text", G_CALLBACK(on_found_text), this);
    g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(on_failed_to_find), this);
    g_signal_connect(controller_, "counted-matches", G_CALLBACK(on_counted_matches), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), this);
}

FindBar::~FindBar() { on_view_gone(); }

// Runs on the view's destroy signal and from the destructor; the null view_ makes a second run do
// nothing. Both objects still exist at the signal, so the handlers are removed before the pointers
// are cleared.
void FindBar::on_view_gone() {
    if (!view_) return;
    g_signal_handlers_disconnect_by_data(controller_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    view_ = nullptr;
    controller_ = nullptr;
}

bool FindBar::is_open() const { return gtk_widget_get_visible(bar_); }

bool FindBar::contains(GtkWidget* widget) const {
    // A widget is not its own ancestor in GTK, so the bar itself is compared apart. Null gives
    // false.
    return widget && (widget == bar_ || gtk_widget_is_ancestor(widget, bar_));
}

void FindBar::open() {
    if (!view_) return;
    if (!is_open()) {
        gtk_widget_show(bar_);
        // The text of the last search stays; its matches are highlighted again.
        if (gtk_entry_get_text_length(entry_) > 0) search();
    }
    gtk_widget_grab_focus(GTK_WIDGET(entry_));  // selects the entry's text
}

void FindBar::close() {
    if (!is_open()) return;
    gtk_widget_hide(bar_);
    // Back to idle, so an answer still on its way changes nothing, and show_status() also takes
    // the error look off the entry. This part runs even without a view; the rest needs one.
    matches_.clear();
    show_status();
    if (!view_) return;
    webkit_find_controller_search_finish(controller_);
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void FindBar::next() { step(true); }
void FindBar::previous() { step(false); }

// On a closed bar a step only opens it, which repeats a kept search from the start. Otherwise it
// needs a known position: while a search is unanswered or has no matches, neither WebKit nor the
// counter moves, so the two stay in step.
void FindBar::step(bool forward) {
    if (!view_) return;
    if (!is_open()) {
        open();
        return;
    }
    if (matches_.status().kind != FindMatches::Status::Kind::Position) return;
    if (forward)
        webkit_find_controller_search_next(controller_);
    else
        webkit_find_controller_search_previous(controller_);
    matches_.step(forward);
    show_status();
}

void FindBar::search() {
    const char* text = gtk_entry_get_text(entry_);
    if (!view_ || !text || !*text) {
        matches_.clear();
        show_status();
        if (view_) webkit_find_controller_search_finish(controller_);
        return;
    }
    // Must come before the call below: found() takes an answer only in the searching state. The
    // cap given to WebKit is the same one FindMatches clamps to.
    matches_.begin_search();
    show_status();
    webkit_find_controller_search(controller_, text, kOptions, FindMatches::kMaxCounted);
}

void FindBar::on_text_changed() {
    if (is_open()) search();
}

void FindBar::on_found(unsigned count) {
    matches_.found(count);
    show_status();
}

void FindBar::on_not_found() {
    matches_.not_found();
    show_status();
}

void FindBar::on_counted(unsigned count) {
    matches_.counted(count);
    show_status();
}

// A new page (a reload, a navigation) has new matches, if any.
void FindBar::on_page_loaded() {
    if (is_open()) search();
}

void FindBar::show_status() {
    const FindMatches::Status status = matches_.status();
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(entry_));
    using Kind = FindMatches::Status::Kind;
    // The class is removed in both other cases, so the error look goes as soon as a new search
    // begins.
    if (status.kind == Kind::NoMatches)
        gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    else
        gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
    if (status.kind == Kind::Nothing) {
        gtk_label_set_text(status_, "");
        return;
    }
    if (status.kind == Kind::NoMatches) {
        gtk_label_set_text(status_, _("No matches"));
        return;
    }
    // TRANSLATORS: the current match and how many there are, as in "1 of 2".
    util::GCharPtr text(status.more ? g_strdup_printf(_("%u of more than %u"), status.current, status.total)
                                    : g_strdup_printf(_("%u of %u"), status.current, status.total));
    gtk_label_set_text(status_, text.get());
}

}  // namespace shell
