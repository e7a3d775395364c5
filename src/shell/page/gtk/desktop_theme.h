#pragma once
// Follows the desktop's colour-scheme preference from the settings portal,
// live. With no portal (or no bus) nothing happens.

#include <gio/gio.h>

#include "util/glib_holders.h"

namespace shell {

class DesktopTheme {
public:
    // `bus` is the shell's session-bus connection, or null without a bus.
    explicit DesktopTheme(GDBusConnection* bus);
    ~DesktopTheme();
    DesktopTheme(const DesktopTheme&) = delete;
    DesktopTheme& operator=(const DesktopTheme&) = delete;

private:
    util::GObjectPtr<GDBusConnection> bus_;
    util::GObjectPtr<GCancellable> cancellable_;
    guint subscription_ = 0;
};

// The portal's "color-scheme": 1 prefers dark; 0 (no preference) and 2 light.
bool prefers_dark(guint32 color_scheme);

}  // namespace shell
