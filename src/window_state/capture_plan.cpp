/*
 * Decides from the window's state flags which parts of its record may be updated, and whether a
 * saved size is merely a monitor's.
 */
#include "window_state/capture_plan.h"

namespace window_state {

CapturePlan capture_plan(const WindowNow& now) {
    if (now.page_fullscreen) return CapturePlan{std::nullopt, false};
    if (now.fullscreen) return CapturePlan{true, false};
    return CapturePlan{false, !now.maximized && !now.minimized};
}

bool records_resize(const WindowNow& now) {
    return !now.fullscreen && !now.page_fullscreen && !now.maximized && !now.minimized;
}

bool records_move(const WindowNow& now) {
    return !now.fullscreen && !now.page_fullscreen && !now.minimized;
}

bool holds_only_the_screen(const WindowState& saved, const std::vector<shell::MonitorArea>& monitors) {
    if (!saved.fullscreen) return false;
    // A saved 1920x1080 covers a 1920x1080 monitor, 1280x1080 does not; monitors without an area
    // are skipped, as any size would cover them.
    for (const auto& m : monitors)
        if (m.width > 0 && m.height > 0 && saved.width >= uint32_t(m.width) &&
            saved.height >= uint32_t(m.height))
            return true;
    return false;
}

}  // namespace window_state
