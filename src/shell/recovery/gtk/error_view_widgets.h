#pragma once
// The error view's widget tree: a panel beside the window's web view with the
// window's title area on top, then the status: a large icon, a short title,
// one sentence, Retry and Back to the service. The texts take a colour that
// reads on the window's background.
//
// From the keyboard, Tab goes Retry, (Back to the service,) Minimise, Close.
// A screen reader meets the status as an alert named by its title, whose
// description is the sentence. While a try runs, Retry turns into a spinner
// and "Trying again…", which is also its accessible name, so that a reader
// on the button hears the change; the button keeps the focus.

#include <gtk/gtk.h>

#include "shell/recovery/load_failure.h"
#include "shell/window/gtk/window_chrome.h"
#include "shell/window/gtk/window_registry.h"
#include "util/glib_holders.h"
#include "util/non_copyable.h"

namespace shell {

class ErrorViewWidgets : util::NonCopyable {
public:
    // Packs the hidden panel into `box`, after the web view.
    ErrorViewWidgets(ShellWindow& window, GtkBox* box);

    // Says `text`; Back to the service shows when `way_back`.
    void say(const FailureText& text, bool way_back);
    // Covers the web view; the focus goes to Retry.
    void reveal();
    // Gives the window back to the web view.
    void conceal();
    bool revealed() const { return gtk_widget_get_visible(panel_) != FALSE; }
    // Retry shows that a try runs, or that none does; say() and conceal() end it.
    void set_trying(bool trying);
    bool trying() const { return trying_; }

    GtkWidget* retry_button() const { return retry_button_; }
    GtkWidget* back_button() const { return back_button_; }

private:
    void apply_text_colour();

    ShellWindow& window_;
    GtkWidget* panel_ = nullptr;  // owned by the window's box; the rest by the panel
    WindowChrome chrome_;
    GtkWidget* alert_ = nullptr;  // the part a screen reader announces
    GtkImage* icon_ = nullptr;
    GtkLabel* title_ = nullptr;
    GtkLabel* message_ = nullptr;
    GtkWidget* retry_button_ = nullptr;
    GtkLabel* retry_label_ = nullptr;
    GtkWidget* retry_spinner_ = nullptr;
    bool trying_ = false;
    GtkWidget* back_button_ = nullptr;
    util::GObjectPtr<GtkCssProvider> text_colour_;  // attached to the texts and title buttons
};

}  // namespace shell
