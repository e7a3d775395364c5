#pragma once
// The shell's windows by label. The map and the GTK objects belong to the
// main thread; the set of labels may be read from any thread.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/bridge/committed_document.h"
#include "shell/window/geometry.h"
#include "shell/window/window_ops.h"
#include "util/glib_holders.h"
#include "util/non_copyable.h"

namespace shell {

struct WindowEnvironment;

// What stands in for a page that cannot be shown: the built-in error view,
// which the recovery part makes. The window owns it through this interface
// and needs none of the view's code.
class PageStandIn {
public:
    virtual ~PageStandIn() = default;
    virtual bool showing() const = 0;
    // Tries the page again, as the view's Retry does.
    virtual void retry() = 0;
    // The page asked to close itself. True: the stand-in has taken its place
    // and the web view stays; false: the page closes as it always could.
    virtual bool take_page_close() = 0;
};
using ErrorViewHolder = std::unique_ptr<PageStandIn>;

// What the window system's close asks the page first: its beforeunload, and
// the question that may follow. The dialogs part makes it.
class CloseQuestion {
public:
    virtual ~CloseQuestion() = default;
    // The window system asked to close. False: close at once. True: the page
    // is asked, and the question closes the window when the page lets it go;
    // the window may be gone by the time this returns.
    virtual bool ask() = 0;
    // The web view closed: true when that was the page letting the window go
    // (the window closes), false when the page closed itself.
    virtual bool page_let_go() = 0;
};

// The last press of the primary button on a window or its web view. A move
// drag that the page asks for begins from it: at its place and time, and not
// at all once the button is up again, nor a second time for the same press.
struct PrimaryPress {
    enum State { None, Held, Released, Taken } state = None;
    int x_root = 0, y_root = 0;
    guint32 time = 0;
};

// One window and its web view. Our signal handlers get the ShellWindow as
// their data; destroying it disconnects them and destroys the GTK window
// (which owns the web view).
struct ShellWindow : util::NonCopyable {
    ShellWindow();
    ~ShellWindow();

    std::string label;
    GtkWindow* window = nullptr;        // a toplevel: GTK owns it until we destroy it
    WebKitWebView* webview = nullptr;   // owned by the window's box; null once the page closed itself
    WindowEnvironment* env = nullptr;   // outlives every window
    // The document the web view's top frame shows: who may send commands.
    CommittedDocument document;
    bool resizable = true;
    bool drag_drop_enabled = true;
    // As the window system last reported them.
    bool maximized = false;
    bool iconified = false;
    bool fullscreen = false;
    // A page asked for the fullscreen that shows: from the web view's
    // enter-fullscreen until the window has left fullscreen again.
    bool page_fullscreen = false;
    bool placed = false;  // the window manager has mapped the window once
    bool has_geometry = false;
    InnerSize size;          // physical
    OuterPosition position;  // physical
    // Where the program asked the window to go, until the window system
    // reports a position: a window not yet placed reads as there.
    std::optional<OuterPosition> requested_position;  // physical
    // The edge whose cursor the window shows; motion only changes it on a change.
    Edge cursor_edge = Edge::None;
    PrimaryPress primary_press;  // taken by the move drag it starts
    // File drags: the shell takes the drop of files.
    bool drop_requested = false;
    std::vector<std::shared_ptr<WindowEventListener>> listeners;
    // Stands in for a page that cannot be shown, and reloads a page whose web
    // process ended; its widgets are the window's.
    ErrorViewHolder error_view;
    // Asks the page before the window system's close; none: the close is at once.
    std::unique_ptr<CloseQuestion> close_question;

    int scale() const;
};

class WindowRegistry {
public:
    ShellWindow* find(const std::string& label) const;
    ShellWindow* find_by_webview(WebKitWebView* webview) const;
    void insert(std::unique_ptr<ShellWindow> window);
    std::unique_ptr<ShellWindow> remove(const std::string& label);
    bool empty() const { return windows_.empty(); }

    // Any thread.
    bool contains(const std::string& label) const;
    std::vector<std::string> labels() const;

private:
    std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
    mutable std::mutex labels_mutex_;
    std::set<std::string> labels_;
};

}  // namespace shell
