#pragma once
// The find bar: a small native bar in the window's colours over the bottom
// edge of the page (the page draws its own title bar at the top). It searches
// as the user types, case-blind, with WebKit's find controller, and shows
// "n of m". Its entry and buttons carry names for screen readers.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/configuration_record.h"
#include "shell/find/find_matches.h"
#include "util/non_copyable.h"

namespace shell {

class FindBar : util::NonCopyable {
public:
    // Builds the hidden bar into `overlay`, whose main child is `view`.
    // The bar's widgets belong to the overlay; the view's signals are let go
    // when the view goes.
    FindBar(WebKitWebView* view, GtkOverlay* overlay, const config::Rgba& background);
    ~FindBar();

    bool is_open() const;
    // Whether `widget` is the bar's entry, or any part of the bar.
    bool is_entry(GtkWidget* widget) const { return widget == GTK_WIDGET(entry_); }
    bool contains(GtkWidget* widget) const;

    // Shows the bar with the focus in its entry, its text selected.
    void open();
    // Hides it, clears the highlight, and gives the focus back to the page.
    void close();
    void next();
    void previous();

    // Glue for the signal handlers in the .cpp file.
    void on_text_changed();
    void on_found(unsigned count);
    void on_not_found();
    void on_counted(unsigned count);
    void on_page_loaded();
    void on_view_gone();

private:
    void search();
    void step(bool forward);
    void show_status();

    WebKitWebView* view_;                 // null once the page closed itself
    WebKitFindController* controller_;    // the view's
    GtkWidget* bar_ = nullptr;            // the overlay's child
    GtkEntry* entry_ = nullptr;           // the bar's
    GtkLabel* status_ = nullptr;          // the bar's
    FindMatches matches_;
};

}  // namespace shell
