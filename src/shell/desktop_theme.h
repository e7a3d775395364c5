#pragma once
// Follows the desktop's colour-scheme preference from the settings portal,
// live. With no portal (or no bus) nothing happens. Never autolaunches a bus.

#include <gio/gio.h>

#include <memory>

namespace shell {

class DesktopTheme {
public:
    DesktopTheme();
    ~DesktopTheme();
    DesktopTheme(const DesktopTheme&) = delete;
    DesktopTheme& operator=(const DesktopTheme&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The portal's "color-scheme": 1 prefers dark; 0 (no preference) and 2 light.
bool prefers_dark(guint32 color_scheme);

}  // namespace shell
