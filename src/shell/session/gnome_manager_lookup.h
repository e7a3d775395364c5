#pragma once
// Whether GNOME's session manager is on the bus, and which connection owns
// its name: the one check behind both session clients. GNOME's client
// protocol is spoken to that owner only; XSMP is spoken only without it.

#include <gio/gio.h>

#include <functional>
#include <optional>
#include <string>

namespace shell {

inline constexpr const char* kGnomeSessionManagerName = "org.gnome.SessionManager";

// The owner's unique name, or nothing: no bus, no owner, or a bus that did
// not answer in time.
using GnomeManagerFound = std::function<void(std::optional<std::string> owner)>;

// Main thread. Asks the bus, never starting a service; `found` runs once on
// the main loop (at once when `bus` is null), and never once `cancellable`
// has been cancelled, so that it may hold its owner's `this`.
void look_up_gnome_session_manager(GDBusConnection* bus, GCancellable* cancellable,
                                   GnomeManagerFound found);

}  // namespace shell
