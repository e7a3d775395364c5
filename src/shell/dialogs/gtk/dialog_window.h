#pragma once
// The program's own dialog for a page: a window of its own, modal to the
// page's window and on top of it, with who asks in its title and again at
// its top, the page's message, a text field for a prompt, its buttons and,
// when offered, the check box that stops the page's dialogs. A screen reader
// meets a dialog named by its title and described by the message; the field
// is labelled by the message. It runs no loop of its own: the answer comes
// to a callback, once, and the window goes with the answer or with its owner.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/dialogs/dialog_texts.h"
#include "util/non_copyable.h"
#include "util/signal_connection.h"

namespace shell {

struct DialogAnswer {
    bool accepted = false;  // the default button; otherwise Cancel, Stay, Escape or the close
    std::string text;       // the field's text, when accepted
    bool stop = false;      // the check box was ticked
};

class DialogWindow : util::NonCopyable {
public:
    using Answered = std::function<void(const DialogAnswer&)>;

    // `field`: the prompt's text field with its first text; none without one.
    // `answered` may destroy this object.
    DialogWindow(GtkWindow* parent, const DialogTexts& texts, const std::optional<std::string>& field,
                 Answered answered);
    // Destroys the window if it is still up; an answer that has not come does not come.
    ~DialogWindow();

    GtkWindow* window() const { return GTK_WINDOW(window_); }

private:
    static void on_clicked(GtkButton* button, DialogWindow* self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, DialogWindow* self);
    static gboolean on_key(GtkWidget*, GdkEventKey* event, DialogWindow* self);
    void answer(bool accepted);

    // A toplevel: GTK holds it until we destroy it, after the answer once
    // GTK is done with it. It owns the widgets below.
    GtkWidget* window_ = nullptr;
    GtkWidget* accept_ = nullptr;
    std::vector<util::SignalConnection> connections_;  // on the buttons and the window
    GtkEntry* field_ = nullptr;
    GtkToggleButton* stop_ = nullptr;
    Answered answered_;
};

}  // namespace shell
