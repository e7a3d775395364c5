// A window's input: resize edges and their cursors, the primary button that
// a page's move drag starts from, the mouse's side buttons, file drops, and
// the window-system state and geometry that plug-ins follow.
#include "shell/window/gtk/window_input.h"

#include <nlohmann/json.hpp>

#include "shell/window/geometry.h"
#include "shell/window/gtk/navigation_policy.h"
#include "shell/window/gtk/window_closing.h"

namespace shell {
namespace {

// The default covers SouthEast, but also None, so callers must rule out None first.
GdkWindowEdge to_gdk_edge(Edge edge) {
    switch (edge) {
        case Edge::North: return GDK_WINDOW_EDGE_NORTH;
        case Edge::South: return GDK_WINDOW_EDGE_SOUTH;
        case Edge::West: return GDK_WINDOW_EDGE_WEST;
        case Edge::East: return GDK_WINDOW_EDGE_EAST;
        case Edge::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
        case Edge::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
        case Edge::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
        default: return GDK_WINDOW_EDGE_SOUTH_EAST;
    }
}

// Which edge the pointer at root (x, y) is on; None while edges are inactive.
Edge edge_at(const ShellWindow& w, double x_root, double y_root) {
    // Edges work only on a resizable, unmaximised window without decorations; a decorated one
    // leaves resizing to its frame.
    if (gtk_window_get_decorated(w.window) || !gtk_window_get_resizable(w.window) || w.maximized)
        return Edge::None;
    // There is no GdkWindow until the widget is realised.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w.window));
    if (!gdk_window) return Edge::None;
    int origin_x = 0, origin_y = 0;
    // Root coordinates less the window's origin give a position in the whole window, whichever
    // widget received the event. The event's own x and y would be relative to the GdkWindow it was
    // sent to.
    gdk_window_get_origin(gdk_window, &origin_x, &origin_y);
    const double width = gtk_widget_get_allocated_width(GTK_WIDGET(w.window));
    const double height = gtk_widget_get_allocated_height(GTK_WIDGET(w.window));
    // The border grows with the scale: 5 at scale 1, 10 at scale 2.
    return classify_edge(x_root - origin_x, y_root - origin_y, width, height, 5.0 * w.scale());
}

// Shows the resize cursor while the pointer is on an edge. Returns FALSE throughout, so the page
// still gets the motion.
gboolean on_motion(GtkWidget*, GdkEventMotion* event, ShellWindow* w) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w->window));
    if (!gdk_window) return FALSE;
    const Edge edge = edge_at(*w, event->x_root, event->y_root);
    // Motion events come in a stream, so the cursor is touched only when the edge changes. Leaving
    // an edge is such a change too, to None, and sets "default".
    if (edge == w->cursor_edge) return FALSE;
    w->cursor_edge = edge;
    auto cursor = util::GObjectPtr<GdkCursor>::adopt(
        gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), edge_cursor_name(edge)));
    // GDK takes its own reference to the cursor, so ours can be dropped on return.
    gdk_window_set_cursor(gdk_window, cursor.get());
    return FALSE;
}

// Follows the primary button for the move drags that pages ask for.
void track_primary_button(GdkEventButton* event, ShellWindow* w) {
    // GDK reports a double click as an extra event of another type after the second press. That
    // matches neither case below, so the second press stays Held. A release changes only a Held
    // press: one already Taken by a drag stays so until the next press replaces it.
    if (event->button != 1) return;
    if (event->type == GDK_BUTTON_PRESS)
        w->primary_press = PrimaryPress{PrimaryPress::Held, static_cast<int>(event->x_root),
                                        static_cast<int>(event->y_root), event->time};
    else if (event->type == GDK_BUTTON_RELEASE && w->primary_press.state == PrimaryPress::Held)
        w->primary_press.state = PrimaryPress::Released;
}

gboolean on_button_release(GtkWidget*, GdkEventButton* event, ShellWindow* w) {
    track_primary_button(event, w);
    return FALSE;
}

gboolean on_button_press_edges(GtkWidget*, GdkEventButton* event, ShellWindow* w) {
    track_primary_button(event, w);
    // The extra double and triple click events stop here; otherwise they would begin another
    // resize for the same press.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
    const Edge edge = edge_at(*w, event->x_root, event->y_root);
    if (edge != Edge::None)
        gtk_window_begin_resize_drag(w->window, to_gdk_edge(edge), 1, static_cast<int>(event->x_root),
                                     static_cast<int>(event->y_root), event->time);
    return FALSE;  // the press still reaches the page
}

// Presses that the web view did not take (over the bare window) arrive here.
gboolean on_window_button_press(GtkWidget* widget, GdkEventButton* event, ShellWindow* w) {
    // A press that the web view passed up still carries the view's own GdkWindow, and the handler
    // on the view has dealt with it. Handling it again would begin a second resize.
    if (event->window != gtk_widget_get_window(widget)) return FALSE;
    return on_button_press_edges(widget, event, w);
}

gboolean on_touch(GtkWidget*, GdkEventTouch* event, ShellWindow* w) {
    // Only the start of a touch can begin a resize; its updates and end are left to the page.
    if (event->type != GDK_TOUCH_BEGIN) return FALSE;
    const Edge edge = edge_at(*w, event->x_root, event->y_root);
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w->window));
    // Passes the device that was touched, so that the drag follows it and not the default pointer.
    if (edge != Edge::None && gdk_window)
        gdk_window_begin_resize_drag_for_device(gdk_window, to_gdk_edge(edge), event->device, 1,
                                                static_cast<int>(event->x_root),
                                                static_cast<int>(event->y_root), event->time);
    return FALSE;
}

// Converts GDK's button state to the DOM `buttons` mask. The two number the middle and right
// buttons differently: GDK's 2 is the middle, which is bit 4 in the DOM, and its 3 is the right,
// bit 2. Left and middle held together give 1 | 4 = 5.
unsigned dom_buttons(guint state) {
    unsigned mask = 0;
    if (state & GDK_BUTTON1_MASK) mask |= 1;
    if (state & GDK_BUTTON3_MASK) mask |= 2;
    if (state & GDK_BUTTON2_MASK) mask |= 4;
    return mask;
}

// Takes the side buttons, 8 and 9, away from WebKit and replays them to the page as synthetic
// mouse events, both press and release.
gboolean on_side_button(GtkWidget*, GdkEventButton* event, ShellWindow* w) {
    if (event->button != 8 && event->button != 9) return FALSE;
    // With the view gone there is no page to tell, but the event is still consumed.
    if (!w->webview) return TRUE;
    // Double and triple presses have types of their own, so whatever is not a release counts as a
    // press. A release is always sent with a click count of 1.
    const bool press = event->type != GDK_BUTTON_RELEASE;
    const int clicks = event->type == GDK_2BUTTON_PRESS ? 2 : event->type == GDK_3BUTTON_PRESS ? 3 : 1;
    std::string script = side_button_script(
        press, event->button, event->x, event->y, dom_buttons(event->state),
        event->state & GDK_CONTROL_MASK, event->state & GDK_SHIFT_MASK, event->state & GDK_MOD1_MASK,
        event->state & (GDK_META_MASK | GDK_SUPER_MASK), clicks);
    // Length -1 means a null-terminated script. No callback is given, so the outcome is not looked
    // at.
    webkit_web_view_evaluate_javascript(w->webview, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
    return TRUE;  // WebKit never sees it, so it cannot navigate
}

// Takes the window's geometry as the window system reports it now.
void note_geometry(ShellWindow* w, int width, int height, int x, int y) {
    // Event sizes and positions are logical; what is stored and sent to listeners is physical.
    const int s = w->scale();
    InnerSize size{static_cast<uint32_t>(width * s), static_cast<uint32_t>(height * s)};
    OuterPosition position{x * s, y * s};
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(w->window))) {
        // Overwrites the x and y passed in, which therefore count only when there is no GdkWindow.
        gdk_window_get_root_origin(gdk_window, &x, &y);  // includes any frame
        position = OuterPosition{x * s, y * s};
    }
    // The first call reports both size and position, even if they happen to equal the initial
    // field values.
    const bool first = !w->has_geometry;
    const bool resized = first || !(size == w->size);
    const bool moved = first || !(position == w->position);
    // Stored before the listeners run, so that one which reads the window back sees the new
    // values.
    w->size = size;
    w->position = position;
    w->has_geometry = true;
    auto listeners = w->listeners;  // a listener may subscribe others
    if (resized)
        for (auto& listener : listeners) listener->on_resized(size);
    if (moved)
        for (auto& listener : listeners) listener->on_moved(position);
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, ShellWindow* w) {
    // GDK knows the new state before it delivers its event, and on Wayland
    // the size of a window being maximised arrives first: the size must be
    // judged by the state it comes with.
    if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
        // Sets the same three flags as on_window_state, but does not notify the listeners of a
        // state change; that is left to the state event.
        const GdkWindowState state = gdk_window_get_state(gdk_window);
        w->maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
        w->iconified = state & GDK_WINDOW_STATE_ICONIFIED;
        w->fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    }
    // Until the window manager maps the window, it is still being framed and
    // placed, and passes through positions (0,0, say) that it never keeps.
    if (w->placed) note_geometry(w, event->width, event->height, event->x, event->y);
    return FALSE;
}

gboolean on_map(GtkWidget* widget, GdkEvent*, ShellWindow* w) {
    // Only the first map counts; hiding and showing the window again leaves the noted geometry
    // alone.
    if (w->placed) return FALSE;
    w->placed = true;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // A map event carries no size, so it is read from the GdkWindow. The zeros are placeholders
    // that note_geometry replaces with the real root origin.
    note_geometry(w, gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window), 0, 0);
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, ShellWindow* w) {
    w->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    w->iconified = event->new_window_state & GDK_WINDOW_STATE_ICONIFIED;
    w->fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
    // A page's fullscreen is over once the window has left fullscreen,
    // however it left (the page, Escape, F11, the window manager).
    if (!w->fullscreen) w->page_fullscreen = false;
    // Focus and tiling come and go all the time; only what is saved counts.
    constexpr auto kSaved = GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED |
                            GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_WITHDRAWN;
    if (event->changed_mask & kSaved) {
        auto listeners = w->listeners;
        for (auto& listener : listeners) listener->on_state_changed();
    }
    return FALSE;
}

// A page asks for fullscreen (requestFullscreen): the engine's own handler,
// which runs after this one, makes the window fullscreen.
gboolean on_enter_fullscreen(WebKitWebView*, ShellWindow* w) {
    w->page_fullscreen = true;
    return FALSE;
}

// The page's fullscreen ends; the engine's handler leaves the window's. Until
// the window system says it has, the fullscreen on show is still the page's.
gboolean on_leave_fullscreen(WebKitWebView*, ShellWindow* w) {
    if (!w->fullscreen) w->page_fullscreen = false;
    return FALSE;
}

// File drops: the shell takes a drop of files, so the page gets none of
// them. Nothing else follows the drag: no page may listen for it.
bool offers_files(GdkDragContext* context) {
    // Atoms are interned, so equal names compare equal as pointers. The target list belongs to the
    // context and must not be freed.
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    return false;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, int, int, guint time, ShellWindow* w) {
    if (!offers_files(context)) return FALSE;
    // Set before the data is requested, so that on_drag_data_received can recognise the reply as
    // ours. A drop without files returns above and goes to the engine.
    w->drop_requested = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;  // ours: the page gets no drop of these files
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, int, int,
                           GtkSelectionData*, guint, guint time, ShellWindow* w) {
    if (!w->drop_requested) return;  // data the engine asked for
    w->drop_requested = false;
    // Reports success without asking the source to delete its data, as a move would.
    gtk_drag_finish(context, TRUE, FALSE, time);
    // Keeps the engine's own handler, which would run after this one, from seeing the files.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
}

// Lets handlers keep their own typed signatures. G_CALLBACK casts the type away, so the compiler
// cannot check a handler against its signal: the parameters must match by hand, with the
// ShellWindow last.
template <typename Handler>
void connect(gpointer instance, const char* signal, Handler handler, ShellWindow* w) {
    g_signal_connect(instance, signal, G_CALLBACK(handler), w);
}

}  // namespace

// Builds a script that dispatches one mouse event to the element under the point, or to the
// document element if there is none. GDK button 8 becomes DOM button 3 and any other becomes 4, so
// the caller must already have filtered the buttons.
std::string side_button_script(bool press, unsigned gdk_button, double x, double y,
                               unsigned buttons_mask, bool ctrl, bool shift, bool alt, bool meta,
                               int click_count) {
    nlohmann::json init = {
        {"bubbles", true},   {"cancelable", true},  {"clientX", x},       {"clientY", y},
        {"button", gdk_button == 8 ? 3 : 4},       {"buttons", buttons_mask},
        {"ctrlKey", ctrl},   {"shiftKey", shift},   {"altKey", alt},      {"metaKey", meta},
        {"detail", click_count}, {"view", nullptr}};
    // JSON cannot name the page's `window` object, so `view` starts as null and the script fills
    // it in.
    return "(function(){const i=" + init.dump() +
           ";i.view=window;const t=document.elementFromPoint(i.clientX,i.clientY)||"
           "document.documentElement;t.dispatchEvent(new MouseEvent(" +
           nlohmann::json(press ? "mousedown" : "mouseup").dump() + ",i));})();";
}

void connect_window_events(ShellWindow& w, WindowEnvironment& env) {
    w.env = &env;
    GtkWidget* widget = GTK_WIDGET(w.window);
    gtk_widget_add_events(widget, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                      GDK_BUTTON_RELEASE_MASK | GDK_TOUCH_MASK |
                                      GDK_STRUCTURE_MASK);
    connect_window_close(w);
    connect(widget, "configure-event", on_configure, &w);
    connect(widget, "map-event", on_map, &w);
    connect(widget, "window-state-event", on_window_state, &w);
    connect(widget, "motion-notify-event", on_motion, &w);
    connect(widget, "button-press-event", on_window_button_press, &w);
    connect(widget, "button-release-event", on_button_release, &w);
    connect(widget, "touch-event", on_touch, &w);
}

util::Result<void> connect_web_view_input(ShellWindow& w, WindowEnvironment& env) {
    w.env = &env;
    GtkWidget* view = GTK_WIDGET(w.webview);
    connect(view, "button-press-event", on_side_button, &w);
    connect(view, "button-release-event", on_side_button, &w);
    connect(view, "motion-notify-event", on_motion, &w);
    connect(view, "button-press-event", on_button_press_edges, &w);
    connect(view, "button-release-event", on_button_release, &w);
    connect(view, "touch-event", on_touch, &w);
    connect(view, "enter-fullscreen", on_enter_fullscreen, &w);
    connect(view, "leave-fullscreen", on_leave_fullscreen, &w);
    connect_page_close(w);
    if (auto policy = connect_navigation_policy(w); !policy) return policy;
    if (!w.drag_drop_enabled) return util::success();
    connect(view, "drag-drop", on_drag_drop, &w);
    connect(view, "drag-data-received", on_drag_data_received, &w);
    return util::success();
}

}  // namespace shell
