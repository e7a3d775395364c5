#include "shell/session/session_manager_client.h"

#include "util/glib_holders.h"

namespace shell {
namespace {

constexpr const char* kManagerName = "org.gnome.SessionManager";
constexpr const char* kManagerPath = "/org/gnome/SessionManager";
constexpr const char* kManagerInterface = "org.gnome.SessionManager";
constexpr const char* kClientInterface = "org.gnome.SessionManager.ClientPrivate";
// The session manager waits for our answer; the end must not hang on it.
constexpr int kCallTimeoutMs = 2000;

}  // namespace

SessionManagerClient::SessionManagerClient(GDBusConnection* bus, std::string app_id,
                                           std::string startup_id, Handlers handlers)
    : bus_(bus),
      app_id_(std::move(app_id)),
      startup_id_(std::move(startup_id)),
      handlers_(std::move(handlers)) {
    if (!bus_) return;
    cancellable_ = g_cancellable_new();
    // Its unique name first: the client is registered with that owner, and
    // only its signals count.
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kManagerName),
                           G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                           cancellable_, on_owner, this);
}

SessionManagerClient::~SessionManagerClient() {
    if (cancellable_) {
        g_cancellable_cancel(cancellable_);
        g_object_unref(cancellable_);
    }
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
}

// The callbacks below run on the main loop. A cancelled call means that the
// client is gone: nothing of it may be touched then.
void SessionManagerClient::on_owner(GObject* bus, GAsyncResult* result, gpointer data) {
    util::GErrorSlot error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
    if (!reply) return;  // no session manager (or we are going): nothing changes
    auto* self = static_cast<SessionManagerClient*>(data);
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    self->manager_ = owner;
    g_variant_unref(reply);
    // Listening before registering: a signal that the session manager sends
    // right after its reply is not missed (both come in order from it).
    self->subscription_ = g_dbus_connection_signal_subscribe(
        self->bus_, self->manager_.c_str(), kClientInterface, nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, self, nullptr);
    g_dbus_connection_call(self->bus_, self->manager_.c_str(), kManagerPath, kManagerInterface,
                           "RegisterClient",
                           g_variant_new("(ss)", self->app_id_.c_str(), self->startup_id_.c_str()),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                           self->cancellable_, on_registered, self);
}

void SessionManagerClient::on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    util::GErrorSlot error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
    if (!reply) return;
    auto* self = static_cast<SessionManagerClient*>(data);
    const char* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    self->client_path_ = path;
    g_variant_unref(reply);
}

void SessionManagerClient::on_signal(GDBusConnection*, const char* sender, const char* path,
                                     const char*, const char* signal, GVariant*, gpointer data) {
    auto* self = static_cast<SessionManagerClient*>(data);
    // A signal sent straight to us passes no match rule: check the sender,
    // and that it is about our own client.
    if (!sender || self->manager_ != sender || self->finished_) return;
    if (self->client_path_.empty() || self->client_path_ != path) return;
    const std::string name = signal;
    if (name == "QueryEndSession") {
        // The session may end without a further word (a forced logout):
        // what is kept goes to disk now. Nothing here stops the session.
        if (self->handlers_.save_now) self->handlers_.save_now();
        self->respond(false);
    } else if (name == "EndSession") {
        // Answered by finish(), once the normal end has saved.
        self->end_requested_ = true;
        if (self->handlers_.end) self->handlers_.end();
    } else if (name == "Stop") {
        if (self->handlers_.end) self->handlers_.end();
    }
}

void SessionManagerClient::respond(bool synchronously) {
    GVariant* arguments = g_variant_new("(bs)", TRUE, "");
    if (!synchronously) {
        g_dbus_connection_call(bus_, manager_.c_str(), client_path_.c_str(), kClientInterface,
                               "EndSessionResponse", arguments, nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr,
                               nullptr);
        return;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus_, manager_.c_str(), client_path_.c_str(),
                                                  kClientInterface, "EndSessionResponse", arguments,
                                                  nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kCallTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

void SessionManagerClient::finish() {
    if (finished_) return;
    finished_ = true;
    if (cancellable_) g_cancellable_cancel(cancellable_);
    if (client_path_.empty()) return;
    if (end_requested_) respond(true);
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, manager_.c_str(), kManagerPath, kManagerInterface, "UnregisterClient",
        g_variant_new("(o)", client_path_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

}  // namespace shell
