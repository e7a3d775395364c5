/*
 * Keeps GTK's prefer-dark setting in step with the desktop's colour scheme over a private D-Bus
 * connection. The constructor starts an asynchronous connect; on_connected then subscribes to
 * changes and asks for the current value, and both answers end in apply. Pending callbacks can run
 * after the object is gone, so on_connected gets only a weak reference to the state and on_read
 * uses none of it. Destruction cancels what is pending and drops the subscription.
 */
#include "shell/desktop_theme.h"

#include <gtk/gtk.h>

#include "util/glib_holders.h"
#include "util/session_bus_address.h"

namespace shell {

bool prefers_dark(guint32 color_scheme) { return color_scheme == 1; }

struct DesktopTheme::State {
    util::GObjectPtr<GCancellable> cancellable =
        util::GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    util::GObjectPtr<GDBusConnection> connection;
    // Zero means not subscribed; GDBus never hands out 0 as a subscription id.
    guint subscription = 0;
};

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

void apply(GVariant* value) {
    // ReadOne wraps the value in a variant; SettingChanged passes it as one.
    GVariant* inner = value;
    // g_variant_get_variant returns a new reference, so each layer is released once the next is
    // out, except `value`, which stays the caller's to release. A bare uint32 skips the loop.
    while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        if (inner != value) g_variant_unref(inner);
        inner = next;
    }
    // A value of another type leaves the GTK setting as it was.
    if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                     prefers_dark(g_variant_get_uint32(inner)), nullptr);
    }
    if (inner && inner != value) g_variant_unref(inner);
}

void on_setting_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, gpointer) {
    // The two strings point into `parameters` and must not be freed; `value` comes as a new
    // reference and is released below.
    const char* name_space = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    if (g_strcmp0(name_space, "org.freedesktop.appearance") == 0 &&
        g_strcmp0(key, "color-scheme") == 0)
        apply(value);
    if (value) g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
    util::GErrorSlot error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
    if (!reply) return;  // no portal: nothing happens
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    apply(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    auto* weak = static_cast<std::weak_ptr<DesktopTheme::State>*>(data);
    // Takes over the heap-allocated weak_ptr, so that every return below frees it.
    std::unique_ptr<std::weak_ptr<DesktopTheme::State>> owned(weak);
    util::GErrorSlot error;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, error.out());
    auto state = weak->lock();
    if (!connection) return;
    // The theme went away while connecting, so the new connection has no other owner to release
    // it.
    if (!state) {
        g_object_unref(connection);
        return;
    }
    state->connection = util::GObjectPtr<GDBusConnection>::adopt(connection);
    // Subscribed before the read is sent, so that a change made between the two is not missed.
    state->subscription = g_dbus_connection_signal_subscribe(
        connection, kPortal, kInterface, "SettingChanged", kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
    g_dbus_connection_call(connection, kPortal, kPath, kInterface, "ReadOne",
                           g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                           state->cancellable.get(), on_read, nullptr);
}

}  // namespace

DesktopTheme::DesktopTheme() : state_(std::make_shared<State>()) {
    std::string address = util::session_bus_address();
    g_dbus_connection_new_for_address(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, state_->cancellable.get(), on_connected,
        new std::weak_ptr<State>(state_));
}

DesktopTheme::~DesktopTheme() {
    g_cancellable_cancel(state_->cancellable.get());
    if (state_->connection && state_->subscription)
        g_dbus_connection_signal_unsubscribe(state_->connection.get(), state_->subscription);
}

}  // namespace shell
