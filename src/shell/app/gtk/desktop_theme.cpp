/*
 * Keeps GTK's dark-theme preference in step with the desktop's colour scheme, read over D-Bus from
 * the settings portal. The constructor first subscribes to changes, then asks for the current
 * value, so a change made between the two is not missed. The signal and the reply each unpack
 * their own message and end in the same function, which writes the process-wide GTK settings.
 */
#include "shell/app/gtk/desktop_theme.h"

#include <gtk/gtk.h>

#include "util/glib_holders.h"

namespace shell {

bool prefers_dark(guint32 color_scheme) { return color_scheme == 1; }

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// Takes no ownership: the extra reference balances the holder's release, so the caller still frees
// its own. A null value or any type but uint32 leaves the GTK setting as it was.
void apply(GVariant* value) {
    // ReadOne wraps the value in a variant; SettingChanged passes it as one.
    util::GVariantPtr inner(value ? g_variant_ref(value) : nullptr);
    // Peels however many variant layers there are, including none: a uint32 1 inside two variants
    // takes two turns, then switches the dark theme on.
    while (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT))
        inner.reset(g_variant_get_variant(inner.get()));
    if (inner && g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     prefers_dark(g_variant_get_uint32(inner.get())), nullptr);
    }
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer) {
    const char* name_space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The `&s` strings are borrowed from `parameters`, but `v` hands over a new reference, hence
    // the holder below.
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    util::GVariantPtr owned(value);
    if (g_strcmp0(name_space, "org.freedesktop.appearance") == 0 &&
        g_strcmp0(key, "color-scheme") == 0)
        apply(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
    util::GErrorSlot error;
    util::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply) return;  // no portal (or cancelled): nothing happens
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    util::GVariantPtr owned(value);
    apply(value);
}

}  // namespace

DesktopTheme::DesktopTheme(GDBusConnection* bus)
    : bus_(util::GObjectPtr<GDBusConnection>::ref(bus)) {
    if (!bus_) return;
    // The handlers use no state of ours: the subscription ends in the destructor.
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortal, kInterface, "SettingChanged", kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
    g_dbus_connection_call(bus_.get(), kPortal, kPath, kInterface, "ReadOne",
                           g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_.get(),
                           on_read, nullptr);
}

DesktopTheme::~DesktopTheme() {
    // The read still on its way is cancelled as cancellable_ goes.
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

}  // namespace shell
