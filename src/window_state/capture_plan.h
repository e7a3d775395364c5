#pragma once
// What a window's record takes from the window as it is now. A page's
// fullscreen (a video, a game, a slide show) is the page's, not the
// window's: while one shows, the record keeps the window's own state and
// geometry from before it, so that no later start opens fullscreen because a
// page was. Fullscreen that the user chose is the window's and is kept; its
// size is the screen's, never the window's normal one, so that leaving it
// gives the size the window had.

#include <optional>
#include <vector>

#include "shell/window/window_ops.h"
#include "window_state/window_state.h"

namespace window_state {

// The window as the window system shows it.
struct WindowNow {
    bool maximized = false;
    bool minimized = false;
    bool fullscreen = false;
    bool page_fullscreen = false;  // a page's fullscreen accounts for `fullscreen`
};

struct CapturePlan {
    std::optional<bool> fullscreen;  // what to save; none: the record's stays
    bool size_and_position = false;  // the window shows its normal geometry
};

CapturePlan capture_plan(const WindowNow& now);

// Whether a resize or move event gives the window's normal geometry: not
// while fullscreen of either kind, not while minimised, and (for sizes) not
// while maximised. Moves are kept while maximised: a restore of a maximised
// record goes back to the position before the last move.
bool records_resize(const WindowNow& now);
bool records_move(const WindowNow& now);

// A record saved fullscreen whose size covers a whole monitor holds no
// normal geometry of its own (the screen's was saved in its place): its
// restore leaves the window's size and place as the shell made them.
bool holds_only_the_screen(const WindowState& saved, const std::vector<shell::MonitorArea>& monitors);

}  // namespace window_state
