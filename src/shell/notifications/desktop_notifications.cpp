/*
 * Shows, replaces and closes desktop notifications over D-Bus without blocking, and opens files or
 * their folders. Each notification has an id of its own here, mapped to the server's id once a
 * Notify reply brings one. Messages wait until the server's capabilities are known, and at most
 * one Notify per notification is under way: a replace or close that comes meanwhile is kept in the
 * entry and carried out by on_reply. Bus callbacks hold the shared State weakly, so a late reply
 * or signal after destruction does nothing. All state is used without locks, so calls belong on
 * the thread whose main loop delivers the replies.
 */
#include "shell/notifications/desktop_notifications.h"

#include <map>
#include <optional>

#include "util/boxed_callback.h"
#include "util/glib_holders.h"
#include "util/guarded.h"
#include "util/session_bus.h"
#include "util/utf8.h"

namespace shell {
namespace {

// The bus name is also the interface name, which is why call() takes a single `name` and passes it
// for both.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

std::string uri_of(const std::string& path) {
    util::GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    return uri ? uri.get() : "";
}

void launch_uri(const std::string& uri) {
    if (uri.empty()) return;
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
}

// Calls `method` of `name` at `path` and hands the reply (null when the call
// failed) to `done`, which the call owns until it has run.
template <typename Done>
void call(GDBusConnection* bus, const char* name, const char* path, const char* method,
          GVariant* parameters, const GVariantType* reply_type, Done done) {
    util::Boxed<Done> box(std::move(done));
    g_dbus_connection_call(
        bus, name, path, name, method, parameters, reply_type, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // A failed call, or a reply of another type than `reply_type`, ends up here as a null
            // reply; the error itself is dropped.
            util::GErrorSlot error;
            util::GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
            util::run_guarded("a desktop notification's reply",
                              [&] { util::Boxed<Done>::from(data)(reply.get()); });
            // Freed here and not inside the guarded call, where an exception from `done` would
            // skip it.
            util::Boxed<Done>::destroy(data);
        },
        box.hand_over());
}

// The signal's handler finds the notifications through a weak reference, which
// the subscription owns: it ends with them.
using SignalHandler = std::function<void(GVariant* parameters)>;

// Listens to the notification server's own signals only, filtered by sender, interface and path.
// The returned id must be unsubscribed; GLib then destroys the boxed handler.
guint subscribe(GDBusConnection* bus, const char* signal, SignalHandler handler) {
    util::Boxed<SignalHandler> box(std::move(handler));
    return g_dbus_connection_signal_subscribe(
        bus, kName, kName, signal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
           gpointer data) {
            util::run_guarded("a desktop notification's signal",
                              [&] { util::Boxed<SignalHandler>::from(data)(parameters); });
        },
        box.hand_over(), util::Boxed<SignalHandler>::destroy);
}

}  // namespace

struct DesktopNotifications::State {
    struct Entry {
        guint32 server_id = 0;  // 0 until the server has named it
        bool in_flight = false; // a Notify for it awaits its reply
        std::optional<Message> queued;  // to send once the reply is in
        bool close_queued = false;
        ActionHandler on_action;
        ClosedHandler on_closed;
    };

    // Null when there is no bus: then no entry is ever made and the public calls do nothing.
    util::GObjectPtr<GDBusConnection> bus;
    guint action_subscription = 0;
    guint closed_subscription = 0;
    // Until the server has told its capabilities, messages wait: whether a
    // body is escaped depends on them.
    bool ready = false;
    bool markup = true;  // unknown counts as markup: escaping is the safe side
    bool actions = false;
    // Counts up and is not reused, so an old id cannot come to mean a newer notification.
    Id next_id = 1;
    std::map<Id, Entry> entries;
    // Server id to our id, for the signals, which carry only the server's. An entry is found here
    // only while its server_id is not 0; whoever changes one must change the other.
    std::map<guint32, Id> by_server;

    // Static and given the shared_ptr, because the reply's callback needs a weak reference to the
    // state.
    static void send(const std::shared_ptr<State>& state, Id id, Message message);
    static void close(const std::shared_ptr<State>& state, Id id);
    static void on_reply(const std::shared_ptr<State>& state, Id id, guint32 server_id);
    void forget(Id id) {
        auto found = entries.find(id);
        if (found == entries.end()) return;
        if (found->second.server_id) by_server.erase(found->second.server_id);
        entries.erase(found);
    }
};

void DesktopNotifications::State::send(const std::shared_ptr<State>& state, Id id, Message message) {
    // Makes the entry when the id is new or already forgotten, which is how a replace of a closed
    // notification shows it anew.
    Entry& entry = state->entries[id];
    // A later message overrides a close that still waits for the reply.
    entry.close_queued = false;
    if (!state->ready || entry.in_flight) {
        // Only the newest message is kept: with A in flight, B and then C leave just C to send.
        // Its handlers wait with it, so until then A's stay in force.
        entry.queued = std::move(message);
        return;
    }
    entry.queued.reset();
    entry.on_action = std::move(message.on_action);
    entry.on_closed = std::move(message.on_closed);
    entry.in_flight = true;

    GVariantBuilder action_list;
    g_variant_builder_init(&action_list, G_VARIANT_TYPE("as"));
    // The protocol wants one flat list of id and label in turn: a single action {"default",
    // "Show"} becomes ["default", "Show"].
    for (const Action& action : message.actions) {
        g_variant_builder_add(&action_list, "s", action.id.c_str());
        g_variant_builder_add(&action_list, "s", action.label.c_str());
    }
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(g_get_prgname() ? g_get_prgname() : ""));
    // Texts need not be UTF-8 (file names, pages' strings); D-Bus strings
    // must. A server that reads markup gets the text escaped, so that no tag
    // of a page or a file name is ever read as one.
    const std::string text = util::valid_utf8(message.body);
    // With markup, "<b>Hi</b>" goes out as "&lt;b&gt;Hi&lt;/b&gt;" and is shown as typed; without
    // it, the same text is copied unchanged. Both branches allocate, so one holder frees either.
    util::GCharPtr escaped(state->markup ? g_markup_escape_text(text.c_str(), -1) : g_strdup(text.c_str()));
    // entry.server_id is the id to replace: 0 asks for a new notification. The final -1 leaves the
    // expiry time to the server. The summary is not escaped, as only the body can carry markup.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", g_get_application_name(),
                                         entry.server_id, g_get_prgname() ? g_get_prgname() : "",
                                         util::valid_utf8(message.summary).c_str(), escaped.get(),
                                         &action_list, &hints, -1);
    call(state->bus.get(), kName, kPath, "Notify", parameters, G_VARIANT_TYPE("(u)"),
         [weak = std::weak_ptr<State>(state), id](GVariant* reply) {
             auto state = weak.lock();
             if (!state) return;
             guint32 server_id = 0;
             if (reply) g_variant_get(reply, "(u)", &server_id);
             on_reply(state, id, server_id);
         });
}

// Runs after each Notify, with 0 when the call failed, and then does what was put off meanwhile.
// At most one of close_queued and queued is set, since send and close each clear the other's.
void DesktopNotifications::State::on_reply(const std::shared_ptr<State>& state, Id id, guint32 server_id) {
    auto found = state->entries.find(id);
    if (found == state->entries.end()) return;
    Entry& entry = found->second;
    entry.in_flight = false;
    // If a replacement of 7 comes back as 9, the entry for 7 goes and 9 is mapped instead. A
    // failed one (0) drops 7 as well.
    if (entry.server_id && entry.server_id != server_id) state->by_server.erase(entry.server_id);
    entry.server_id = server_id;
    if (server_id) state->by_server[server_id] = id;
    if (entry.close_queued) {
        // in_flight is already false, so this close goes through. It also erases the entry, so
        // `entry` must not be used afterwards.
        close(state, id);
    } else if (entry.queued) {
        // Moved out first, because send clears the queue of this same entry.
        Message next = std::move(*entry.queued);
        entry.queued.reset();
        send(state, id, std::move(next));
    } else if (!server_id) {
        state->forget(id);  // no notification service: nothing to follow
    }
}

void DesktopNotifications::State::close(const std::shared_ptr<State>& state, Id id) {
    auto found = state->entries.find(id);
    if (found == state->entries.end()) return;
    Entry& entry = found->second;
    // A message not yet sent is dropped: closing before the capabilities are in means that it is
    // never shown.
    entry.queued.reset();
    if (entry.in_flight) {
        // The id that the server will give is not known yet; on_reply closes it when it comes.
        entry.close_queued = true;
        return;
    }
    if (entry.server_id)
        g_dbus_connection_call(state->bus.get(), kName, kPath, kName, "CloseNotification",
                               g_variant_new("(u)", entry.server_id), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // Forgotten at once, so the server's NotificationClosed for it finds no entry and on_closed
    // does not run.
    state->forget(id);
}

DesktopNotifications::DesktopNotifications() : DesktopNotifications(util::session_bus()) {}

DesktopNotifications::DesktopNotifications(GDBusConnection* bus) : state_(std::make_shared<State>()) {
    state_->bus = util::GObjectPtr<GDBusConnection>::ref(bus);
    // No subscriptions and no capability query: supports_actions() stays false.
    if (!state_->bus) return;
    // The subscriptions hold a weak reference: they end with this object.
    const std::weak_ptr<State> weak(state_);
    state_->action_subscription = subscribe(state_->bus.get(), "ActionInvoked", [weak](GVariant* parameters) {
        auto state = weak.lock();
        if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
        guint32 server_id = 0;
        const char* action = nullptr;
        g_variant_get(parameters, "(u&s)", &server_id, &action);
        auto id = state->by_server.find(server_id);
        // The signal reaches every client of the server, so ids of other programs' notifications
        // are ignored here.
        if (id == state->by_server.end()) return;
        auto entry = state->entries.find(id->second);
        if (entry == state->entries.end() || !entry->second.on_action) return;
        ActionHandler handler = entry->second.on_action;  // a handler may replace or close it
        handler(action);
    });
    state_->closed_subscription = subscribe(state_->bus.get(), "NotificationClosed", [weak](GVariant* parameters) {
        auto state = weak.lock();
        if (!state || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
        guint32 server_id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &server_id, &reason);
        auto id = state->by_server.find(server_id);
        if (id == state->by_server.end()) return;
        auto entry = state->entries.find(id->second);
        // Unmapped before anything else, as the server may not use this id for us again; `id` is
        // invalid from here on.
        state->by_server.erase(id);
        if (entry == state->entries.end()) return;
        entry->second.server_id = 0;
        // A replacement on its way shows it anew; nothing was lost.
        if (entry->second.in_flight) return;
        // Moved out and the entry erased before the call, so a handler that closes the same
        // notification again finds nothing. The page notifications do so: closing the page's one
        // calls the closer for this id.
        ClosedHandler closed = std::move(entry->second.on_closed);
        state->entries.erase(entry);
        if (closed) closed();
    });

    call(state_->bus.get(), kName, kPath, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
         [weak](GVariant* reply) {
             auto state = weak.lock();
             if (!state) return;
             // Without a reply the defaults stand: text is escaped and no actions are reported.
             if (reply) {
                 util::GVariantPtr list(g_variant_get_child_value(reply, 0));
                 bool markup = false, actions = false;
                 for (gsize i = 0, count = g_variant_n_children(list.get()); i < count; ++i) {
                     const char* capability = nullptr;
                     g_variant_get_child(list.get(), i, "&s", &capability);
                     if (g_strcmp0(capability, "body-markup") == 0) markup = true;
                     if (g_strcmp0(capability, "actions") == 0) actions = true;
                 }
                 // A server that answers ["body", "actions"] gets its text unescaped from now on
                 // and makes supports_actions() true.
                 state->markup = markup;
                 state->actions = actions;
             }
             // Set even when the query failed, or the waiting messages would stay queued for good;
             // it must precede the sends below, which would queue again.
             state->ready = true;
             std::vector<Id> waiting;
             // The ids are copied so that no iterator into the map is held while sending. They
             // come in rising order, so messages go out in the order their ids were given.
             for (auto& [id, entry] : state->entries) waiting.push_back(id);
             for (Id id : waiting) {
                 auto found = state->entries.find(id);
                 if (found == state->entries.end() || !found->second.queued) continue;
                 Message message = std::move(*found->second.queued);
                 found->second.queued.reset();
                 State::send(state, id, std::move(message));
             }
         });
}

// Ends the subscriptions explicitly, since the connection may live on. Notifications already on
// the desktop are not closed.
DesktopNotifications::~DesktopNotifications() {
    if (!state_->bus) return;
    if (state_->action_subscription)
        g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->action_subscription);
    if (state_->closed_subscription)
        g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->closed_subscription);
}

DesktopNotifications::Id DesktopNotifications::show(Message message) {
    // Counted up without a bus too, so the caller gets a usable id for which replace and close do
    // nothing.
    const Id id = state_->next_id++;
    if (state_->bus) State::send(state_, id, std::move(message));
    return id;
}

void DesktopNotifications::replace(Id id, Message message) {
    if (state_->bus) State::send(state_, id, std::move(message));
}

void DesktopNotifications::close(Id id) {
    if (state_->bus) State::close(state_, id);
}

std::function<void()> DesktopNotifications::closer(Id id) const {
    // Holds the state weakly, so a closer kept by a page's notification does not keep the state
    // alive.
    return [weak = std::weak_ptr<State>(state_), id]() {
        if (auto state = weak.lock(); state && state->bus) State::close(state, id);
    };
}

bool DesktopNotifications::supports_actions() const { return state_->actions; }

std::shared_ptr<DesktopNotifications> DesktopNotifications::shared_by(GObject* owner) {
    constexpr const char* kKey = "casement-desktop-notifications";
    using Shared = std::shared_ptr<DesktopNotifications>;
    // The object data is a heap-allocated shared_ptr, so the owner holds one reference and each
    // caller gets another. The first call creates it and later ones with the same owner find it.
    auto* shared = static_cast<Shared*>(g_object_get_data(owner, kKey));
    if (!shared)
        shared = util::attach_data(owner, kKey,
                                   std::make_unique<Shared>(std::make_shared<DesktopNotifications>()));
    return *shared;
}

void DesktopNotifications::show_in_folder(const std::string& path) {
    GDBusConnection* bus = util::session_bus();
    const std::string uri = uri_of(path);
    if (!bus || uri.empty()) return;
    const char* uris[] = {uri.c_str(), nullptr};
    util::GCharPtr directory(g_path_get_dirname(path.c_str()));
    call(bus, kFileManager, kFileManagerPath, "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
         [folder = std::string(directory.get())](GVariant* reply) {
             if (!reply) launch_uri(uri_of(folder));
         });
}

void DesktopNotifications::open_file(const std::string& path) { launch_uri(uri_of(path)); }

}  // namespace shell
