#pragma once
// Desktop notifications (org.freedesktop.Notifications on the session bus):
// the program's own and the service pages' alike go through here, so a
// page's text is treated exactly as the program's: as plain text. When the
// server reads bodies as markup ("body-markup"), the text is escaped; when it
// does not, it goes as it is. A notification can be replaced in place and
// closed, and tells its owner when the desktop closed it. Also shows a file
// in the desktop's file manager (org.freedesktop.FileManager1).

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/non_copyable.h"

namespace shell {

class DesktopNotifications : util::NonCopyable {
public:
    struct Action {
        std::string id;
        std::string label;
    };
    using ActionHandler = std::function<void(const std::string& action_id)>;
    using ClosedHandler = std::function<void()>;
    // Ours, never 0; stays valid while the notification is replaced.
    using Id = std::uint64_t;

    struct Message {
        std::string summary;     // plain text
        std::string body;        // plain text
        std::vector<Action> actions;
        ActionHandler on_action;  // on the main thread, when the user picks an action
        ClosedHandler on_closed;  // the desktop closed it (dismissed, expired)
    };

    DesktopNotifications();  // on the session bus
    // On `bus` (may be null: then nothing is shown), which it keeps a reference to.
    explicit DesktopNotifications(GDBusConnection* bus);
    ~DesktopNotifications();

    // Without a notification service nothing is shown.
    Id show(Message message);
    // Replaces the notification in place; one that is gone is shown anew.
    void replace(Id id, Message message);
    // Closes it; its handlers are dropped without running.
    void close(Id id);
    // The same, as a call that may outlive this object (then it does nothing).
    std::function<void()> closer(Id id) const;

    // Whether the server offers action buttons; false until it has said.
    bool supports_actions() const;

    // Shared by everything that lives on `owner` (the web context): one
    // connection, one set of subscriptions. The owner holds it; what may
    // outlive the owner keeps a weak reference.
    static std::shared_ptr<DesktopNotifications> shared_by(GObject* owner);

    // Opens the file's folder with the file selected; without a file manager
    // that offers this, opens the folder with the default handler.
    static void show_in_folder(const std::string& path);
    // Opens the file with the user's default application for it.
    static void open_file(const std::string& path);

    struct State;  // shared with pending bus calls, which may outlive this object

private:
    std::shared_ptr<State> state_;
};

}  // namespace shell
