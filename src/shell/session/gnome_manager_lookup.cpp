#include "shell/session/gnome_manager_lookup.h"

#include <memory>

#include "util/boxed_callback.h"
#include "util/glib_holders.h"
#include "util/guarded.h"

namespace shell {
namespace {
// A bus that does not answer must not hold up the session's end.
constexpr int kCallTimeoutMs = 2000;
}  // namespace

void look_up_gnome_session_manager(GDBusConnection* bus, GCancellable* cancellable,
                                   GnomeManagerFound found) {
    if (!bus) {
        found(std::nullopt);
        return;
    }
    util::Boxed<GnomeManagerFound> boxed(std::move(found));
    // GIO calls back exactly once, cancelled or not: the callback owns the box.
    g_dbus_connection_call(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", kGnomeSessionManagerName), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<GnomeManagerFound> owned(&util::Boxed<GnomeManagerFound>::from(data));
            util::GErrorSlot error;
            util::GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            if (error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            std::optional<std::string> owner;
            if (reply) {
                const char* name = nullptr;
                g_variant_get(reply.get(), "(&s)", &name);  // borrowed from the reply
                owner = name;
            }
            util::run_guarded("the session manager's look-up", [&] { (*owned)(std::move(owner)); });
        },
        boxed.hand_over());
}

}  // namespace shell
