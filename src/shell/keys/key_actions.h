#pragma once
// What the user's keys do around the page: reload, find in the page, print,
// and fullscreen.
// Plain C++ on X keysym values, so the decision is tested without a display;
// the GTK glue (page_keys.cpp) asks only for keys that the page left alone.

#include <cstdint>

namespace shell {

enum class KeyAction {
    None,
    Reload,
    ReloadBypassingCache,
    OpenFind,      // opens the find bar, or selects its text when it is open
    FindNext,
    FindPrevious,
    CloseFind,     // closes the bar, clears the highlight, focus back to the page
    Print,
    // F11, wherever the focus is and whatever the page does with keys: a
    // page's fullscreen ends, the window's own fullscreen is left or entered.
    ToggleFullscreen,
};

// Where the keyboard focus is when the key comes.
enum class KeyPlace {
    Page,        // the web view, for a key its page did not handle
    FindBar,     // a button of the find bar
    FindEntry,   // the find bar's text entry
    ErrorView,   // the built-in view that stands in for a page that cannot be shown
};

struct KeyPress {
    uint32_t keyval = 0;  // X keysym, as GDK reports it
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool other = false;   // Super, Hyper or Meta held
};

KeyAction key_action(const KeyPress& press, KeyPlace place);

}  // namespace shell
