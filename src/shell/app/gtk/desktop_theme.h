#pragma once
// Follows the desktop's colour-scheme preference from the settings portal,
// live. With no portal (or no bus) nothing happens.

#include <gio/gio.h>

#include "util/glib_holders.h"
#include "util/non_copyable.h"
#include "util/owned_cancellable.h"

namespace shell {

class DesktopTheme : util::NonCopyable {
public:
    // `bus` is the shell's session-bus connection, or null without a bus.
    explicit DesktopTheme(GDBusConnection* bus);
    ~DesktopTheme();

private:
    util::GObjectPtr<GDBusConnection> bus_;
    util::OwnedCancellable cancellable_;
    guint subscription_ = 0;
};

// The portal's "color-scheme": 1 prefers dark; 0 (no preference) and 2 light.
bool prefers_dark(guint32 color_scheme);

}  // namespace shell
