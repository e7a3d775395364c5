#pragma once
// The shell's own desktop notifications (org.freedesktop.Notifications on the
// session bus), with actions, and showing a file in the desktop's file
// manager (org.freedesktop.FileManager1). Page notifications are the web
// engine's; these are for what the shell itself tells the user.

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shell {

class DesktopNotifications {
public:
    struct Action {
        std::string id;
        std::string label;
    };
    using ActionHandler = std::function<void(const std::string& action_id)>;

    DesktopNotifications();
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Shows a notification (the body is plain text); `on_action` runs on the main thread when the user
    // picks one of `actions`. Without a notification service nothing happens.
    void notify(const std::string& summary, const std::string& body,
                const std::vector<Action>& actions, ActionHandler on_action);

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
