#include "shell/keys/gtk/page_keys.h"

#include <memory>

#include "shell/bridge/gtk/script_world.h"
#include "shell/find/gtk/find_bar.h"
#include "shell/keys/key_actions.h"
#include "shell/printing/gtk/page_printing.h"
#include "shell/window/gtk/window_registry.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

// Owned by the GtkWindow (object data), so it outlives every widget of the window.
struct PageKeys {
    ShellWindow* window;  // destroys the GtkWindow, and with it this, when it goes
    GtkOverlay* overlay;  // the window's; the find bar goes over the page in it
    config::Rgba background;
    std::unique_ptr<FindBar> find_bar;  // built on first use: most runs never search

    FindBar& bar() {
        if (!find_bar) find_bar = std::make_unique<FindBar>(window->webview, overlay, background);
        return *find_bar;
    }
};

KeyPress press_of(const GdkEventKey* event, guint keyval) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    return KeyPress{keyval, (modifiers & GDK_CONTROL_MASK) != 0, (modifiers & GDK_SHIFT_MASK) != 0,
                    (modifiers & GDK_MOD1_MASK) != 0,
                    (modifiers & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK)) != 0};
}

// With a layout whose letters are not Latin (Cyrillic, Greek ...), Ctrl+R is
// the key that gives "r" in the first layout, as with GTK's own shortcuts.
KeyAction action_of(GtkWidget* widget, const GdkEventKey* event, KeyPlace place) {
    const KeyAction action = key_action(press_of(event, event->keyval), place);
    if (action != KeyAction::None || event->group == 0) return action;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    guint keyval = 0;
    if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode,
                                             static_cast<GdkModifierType>(event->state), 0, &keyval,
                                             nullptr, nullptr, nullptr))
        return action;
    return key_action(press_of(event, keyval), place);
}

// A page's fullscreen ends as the page's own exitFullscreen() would end it, so
// that the page knows; the script runs in the shell's world, which no page
// script can reach or replace. The engine then leaves the window's fullscreen.
void toggle_fullscreen(ShellWindow& w) {
    if (w.page_fullscreen && w.webview) {
        webkit_web_view_evaluate_javascript(
            w.webview, "if (document.fullscreenElement) document.exitFullscreen().catch(() => {});",
            -1, kShellWorld, nullptr, nullptr, nullptr, nullptr);
    } else if (w.fullscreen) {
        gtk_window_unfullscreen(w.window);
    } else {
        gtk_window_fullscreen(w.window);
    }
}

void run(PageKeys& keys, KeyAction action) {
    if (action == KeyAction::ToggleFullscreen) {
        toggle_fullscreen(*keys.window);
        return;
    }
    WebKitWebView* view = keys.window->webview;
    if (!view) return;
    switch (action) {
        case KeyAction::Reload: webkit_web_view_reload(view); break;
        case KeyAction::ReloadBypassingCache: webkit_web_view_reload_bypass_cache(view); break;
        case KeyAction::OpenFind: keys.bar().open(); break;
        case KeyAction::FindNext: keys.bar().next(); break;
        case KeyAction::FindPrevious: keys.bar().previous(); break;
        case KeyAction::CloseFind:
            if (keys.find_bar) keys.find_bar->close();
            break;
        case KeyAction::Print: print_page_for_user(*keys.window); break;
        case KeyAction::ToggleFullscreen:
        case KeyAction::None: break;
    }
}

// Runs only for keys the page did not handle: the engine offers those to the
// widget again, and only then do handlers connected after its own one run.
gboolean on_page_key(GtkWidget* view, GdkEventKey* event, PageKeys* keys) {
    const KeyAction action = action_of(view, event, KeyPlace::Page);
    if (action == KeyAction::None) return FALSE;
    run(*keys, action);
    return TRUE;
}

// Before the focused widget: F11, and the error view's and the find bar's
// keys, which no page sees.
gboolean on_window_key(GtkWidget* window, GdkEventKey* event, PageKeys* keys) {
    ShellWindow& w = *keys->window;
    if (action_of(window, event, KeyPlace::Page) == KeyAction::ToggleFullscreen) {
        run(*keys, KeyAction::ToggleFullscreen);
        return TRUE;
    }
    if (w.error_view && w.error_view->showing()) {
        const KeyAction action = action_of(window, event, KeyPlace::ErrorView);
        if (action == KeyAction::None) return FALSE;
        w.error_view->retry();
        return TRUE;
    }
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (!keys->find_bar || !keys->find_bar->contains(focus)) return FALSE;
    const KeyPlace place = keys->find_bar->is_entry(focus) ? KeyPlace::FindEntry : KeyPlace::FindBar;
    const KeyAction action = action_of(window, event, place);
    if (action == KeyAction::None) return FALSE;
    run(*keys, action);
    return TRUE;
}

}  // namespace

void connect_page_keys(ShellWindow& window, GtkOverlay* overlay, const config::Rgba& background) {
    PageKeys* keys = util::attach_data(window.window, "casement-page-keys",
                                       std::make_unique<PageKeys>(PageKeys{&window, overlay, background, nullptr}));
    g_signal_connect_after(window.webview, "key-press-event", G_CALLBACK(on_page_key), keys);
    g_signal_connect(window.window, "key-press-event", G_CALLBACK(on_window_key), keys);
}

}  // namespace shell
