#include "shell/session/session_manager_client.h"

#include "shell/session/gnome_manager_lookup.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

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
    // Its unique name first: the client is registered with that owner, and
    // only its signals count.
    look_up_gnome_session_manager(bus_, calls_.get(), [this](std::optional<std::string> owner) {
        // No session manager: nothing changes.
        if (owner) register_with(std::move(*owner));
    });
}

SessionManagerClient::~SessionManagerClient() {
    if (subscription_) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
}

// The callbacks below run on the main loop. A cancelled call means that the
// client is gone: nothing of it may be touched then.
void SessionManagerClient::register_with(std::string manager) {
    manager_ = std::move(manager);
    // Listening before registering: a signal that the session manager sends
    // right after its reply is not missed (both come in order from it).
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_, manager_.c_str(), kClientInterface, nullptr, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
    g_dbus_connection_call(bus_, manager_.c_str(), kManagerPath, kManagerInterface,
                           "RegisterClient",
                           g_variant_new("(ss)", app_id_.c_str(), startup_id_.c_str()),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                           calls_.get(), on_registered, this);
}

void SessionManagerClient::on_registered(GObject* bus, GAsyncResult* result, gpointer data) {
    util::GErrorSlot error;
    util::GVariantPtr reply(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out()));
    if (!reply) return;
    auto* self = static_cast<SessionManagerClient*>(data);
    const char* path = nullptr;
    g_variant_get(reply.get(), "(&o)", &path);  // borrowed from the reply
    self->client_path_ = path;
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
    util::GVariantPtr reply(g_dbus_connection_call_sync(
        bus_, manager_.c_str(), client_path_.c_str(), kClientInterface, "EndSessionResponse",
        arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, nullptr));
}

void SessionManagerClient::finish() {
    if (finished_) return;
    finished_ = true;
    calls_.cancel();
    if (client_path_.empty()) return;
    if (end_requested_) respond(true);
    util::GVariantPtr reply(g_dbus_connection_call_sync(
        bus_, manager_.c_str(), kManagerPath, kManagerInterface, "UnregisterClient",
        g_variant_new("(o)", client_path_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
        kCallTimeoutMs, nullptr, nullptr));
}

}  // namespace shell
