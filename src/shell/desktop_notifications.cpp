/*
 * Sends desktop notifications over the session bus and opens files or their folders. notify()
 * makes an asynchronous call whose reply carries the server's id; the action handler is stored
 * under that id, found again when ActionInvoked arrives and removed on NotificationClosed. These
 * callbacks reach the shared State through weak pointers, so a reply or signal that arrives after
 * the object is gone does nothing. Without a session bus, notifications are silently skipped.
 */
#include "shell/desktop_notifications.h"

#include "util/glib_holders.h"
#include "util/utf8.h"

namespace shell {
namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// Without an address there is no session bus: GIO must not autolaunch one.
util::GObjectPtr<GDBusConnection> session_bus() {
    if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return {};
    // Blocks while connecting. The result is a new reference to a shared connection, hence
    // adopt(); a failure gives null, the same as a missing address.
    return util::GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
}

// Gives "" when the path cannot be converted, as with a relative one.
std::string uri_of(const std::string& path) {
    util::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

void launch_uri(const std::string& uri) {
    if (uri.empty()) return;
    // No callback is passed, so a failed launch goes unreported.
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// Kept apart from the object so that callbacks can hold it weakly. The map has no lock: GDBus
// delivers callbacks in the main context of the calling thread, so notifications must be sent from
// the thread that runs it.
struct DesktopNotifications::State {
    util::GObjectPtr<GDBusConnection> bus;
    guint action_subscription = 0;
    guint closed_subscription = 0;
    std::map<uint32_t, ActionHandler> handlers;  // by the server's notification id
};

DesktopNotifications::DesktopNotifications() : state_(std::make_shared<State>()) {
    state_->bus = session_bus();
    if (!state_->bus) return;
    // The subscriptions hold a weak reference: they end with this object.
    auto* weak = new std::weak_ptr<State>(state_);
    state_->action_subscription = g_dbus_connection_signal_subscribe(
        state_->bus.get(), kName, kName, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*,
           GVariant* parameters, gpointer data) {
            // The locked pointer keeps State alive while the handler runs, even if the handler
            // destroys this object. The type is tested before unpacking because g_variant_get
            // needs a matching format.
            auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
            if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
            guint32 id = 0;
            const char* action = nullptr;
            // "&s" borrows the text from `parameters`, so `action` is valid only as long as they
            // are.
            g_variant_get(parameters, "(u&s)", &id, &action);
            auto found = state->handlers.find(id);
            // An id without a stored handler, such as that of another program's notification, is
            // ignored.
            if (found == state->handlers.end()) return;
            ActionHandler handler = found->second;  // a handler may notify again
            handler(action);
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
    // A second copy, since each subscription deletes its own data when it ends.
    auto* weak_closed = new std::weak_ptr<State>(state_);
    state_->closed_subscription = g_dbus_connection_signal_subscribe(
        state_->bus.get(), kName, kName, "NotificationClosed", kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*,
           GVariant* parameters, gpointer data) {
            auto state = static_cast<std::weak_ptr<State>*>(data)->lock();
            if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
            guint32 id = 0, reason = 0;
            g_variant_get(parameters, "(uu)", &id, &reason);
            // The handler goes whatever the reason; an id that is not in the map is no error.
            state->handlers.erase(id);
        },
        weak_closed, [](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
}

DesktopNotifications::~DesktopNotifications() {
    if (!state_->bus) return;
    // GDBus ids are never zero, so zero marks a subscription that was not made. Unsubscribing also
    // leads to the release of its weak pointer.
    if (state_->action_subscription)
        g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->action_subscription);
    if (state_->closed_subscription)
        g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->closed_subscription);
}

void DesktopNotifications::notify(const std::string& summary, const std::string& body,
                                  const std::vector<Action>& actions, ActionHandler on_action) {
    if (!state_->bus) return;
    GVariantBuilder action_list;
    g_variant_builder_init(&action_list, G_VARIANT_TYPE("as"));
    // The protocol takes a flat list of pairs: two actions give id, label, id, label.
    for (const Action& action : actions) {
        g_variant_builder_add(&action_list, "s", action.id.c_str());
        g_variant_builder_add(&action_list, "s", action.label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(g_get_prgname() ? g_get_prgname() : ""));
    // Servers may read the body as markup; a file name is text, never markup.
    // File names and system messages need not be UTF-8; D-Bus strings must.
    const std::string text = util::valid_utf8(body);
    // Escaping expects UTF-8, so the text is made valid first; "a<b" then becomes "a&lt;b".
    util::GCharPtr escaped(g_markup_escape_text(text.c_str(), -1));
    // This call consumes both builders. The 0 asks for a new notification instead of replacing
    // one, and the -1 leaves the display time to the server.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", g_get_application_name(), 0u,
                                         g_get_prgname() ? g_get_prgname() : "",
                                         util::valid_utf8(summary).c_str(), escaped.get(),
                                         &action_list, &hints, -1);

    // Travels with the call and is freed by its callback on success and failure alike. The weak
    // pointer keeps a slow reply from prolonging the life of State.
    struct Pending {
        std::weak_ptr<State> state;
        ActionHandler handler;
    };
    g_dbus_connection_call(
        state_->bus.get(), kName, kPath, kName, "Notify", parameters, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            util::GErrorSlot error;
            util::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            if (!reply) return;  // no notification service: nothing to show
            guint32 id = 0;
            g_variant_get(reply.get(), "(u)", &id);
            auto state = pending->state.lock();
            // The handler can be stored only now, because the id is unknown until the reply. An
            // empty handler is not stored.
            if (state && pending->handler) state->handlers[id] = std::move(pending->handler);
        },
        new Pending{state_, std::move(on_action)});
}

void DesktopNotifications::show_in_folder(const std::string& path) {
    // The local reference may end before the reply comes; the pending call holds its own.
    auto bus = session_bus();
    const std::string uri = uri_of(path);
    if (!bus || uri.empty()) return;
    // The "^as" format reads a null-terminated array.
    const char* uris[] = {uri.c_str(), nullptr};
    // Worked out now for the fallback below: "/tmp/a.txt" gives "/tmp". The callback takes over
    // the string and frees it.
    util::GCharPtr directory(g_path_get_dirname(path.c_str()));
    g_dbus_connection_call(
        bus.get(), kFileManager, kFileManagerPath, kFileManager, "ShowItems",
        g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            util::GCharPtr folder(static_cast<char*>(data));
            util::GErrorSlot error;
            util::GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            // A reply means the file manager accepted the request; on an error the folder is
            // opened with the default application instead, without selecting the file.
            if (reply) return;
            launch_uri(uri_of(folder.get()));
        },
        directory.release());
}

// A path that has no URI form does nothing here.
void DesktopNotifications::open_file(const std::string& path) { launch_uri(uri_of(path)); }

}  // namespace shell
