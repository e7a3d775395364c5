#pragma once
// The narrow, thread-safe face of the shell's windows. Plug-ins, page
// commands and the hand-off callback reach windows only through it, by label.
// No GTK here: unit tests implement it with a fake.
//
// Sizes and positions are physical pixels (logical times the scale factor).
// Operations that change a window return once the request is queued (or, on
// the main thread, done); queries wait for the main thread's answer. After
// the event loop has ended they fail with kSendFailed or kReceiveFailed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/window/activation_token.h"
#include "util/result.h"

namespace shell {

struct InnerSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const InnerSize&) const = default;
};

struct OuterPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const OuterPosition&) const = default;
};

struct MonitorArea {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MonitorArea&) const = default;
};

// Called on the main thread.
class WindowEventListener {
public:
    virtual ~WindowEventListener() = default;
    virtual void on_resized(InnerSize) {}
    virtual void on_moved(OuterPosition) {}
    virtual void on_close_requested() {}
    // Maximised, minimised, fullscreen or shown has changed.
    virtual void on_state_changed() {}
};

class WindowOps {
public:
    virtual ~WindowOps() = default;

    virtual bool has_window(const std::string& label) = 0;
    virtual std::vector<std::string> window_labels() = 0;

    virtual util::Result<InnerSize> inner_size(const std::string& label) = 0;
    virtual util::Result<OuterPosition> outer_position(const std::string& label) = 0;
    virtual util::Result<bool> is_maximized(const std::string& label) = 0;
    virtual util::Result<bool> is_minimized(const std::string& label) = 0;
    virtual util::Result<bool> is_visible(const std::string& label) = 0;
    virtual util::Result<bool> is_decorated(const std::string& label) = 0;
    virtual util::Result<bool> is_fullscreen(const std::string& label) = 0;
    // A page's fullscreen accounts for is_fullscreen: the page asked for it,
    // and it ends with the page's.
    virtual util::Result<bool> is_page_fullscreen(const std::string& label) = 0;
    virtual util::Result<std::vector<MonitorArea>> monitors() = 0;

    virtual util::Result<void> set_outer_position(const std::string& label, OuterPosition) = 0;
    virtual util::Result<void> set_inner_size(const std::string& label, InnerSize) = 0;
    virtual util::Result<void> set_decorations(const std::string& label, bool on) = 0;
    virtual util::Result<void> set_fullscreen(const std::string& label, bool on) = 0;
    virtual util::Result<void> show(const std::string& label) = 0;
    virtual util::Result<void> hide(const std::string& label) = 0;
    virtual util::Result<void> maximize(const std::string& label) = 0;
    virtual util::Result<void> unmaximize(const std::string& label) = 0;
    virtual util::Result<void> minimize(const std::string& label) = 0;
    virtual util::Result<void> unminimize(const std::string& label) = 0;
    virtual util::Result<void> focus(const std::string& label) = 0;
    virtual util::Result<void> start_move_drag(const std::string& label) = 0;
    // Always queued, even on the main thread.
    virtual util::Result<void> request_close(const std::string& label) = 0;

    // Brings a window back for a launch of the program: un-minimises it and
    // gives it the focus with the launcher's token, or without one as the
    // window system allows it. A window that is not shown stays hidden.
    virtual util::Result<void> present(const std::string& label, const ActivationToken&) {
        (void)unminimize(label);
        return focus(label);
    }

    // False where the window system keeps positions from its clients
    // (Wayland): the positions that the window reports mean nothing there.
    virtual bool positions_known() { return true; }

    // Main thread only. The listener lives as long as the window.
    virtual void subscribe(const std::string& label,
                           std::shared_ptr<WindowEventListener> listener) = 0;
};

}  // namespace shell
