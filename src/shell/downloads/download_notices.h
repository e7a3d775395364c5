#pragma once
// What the user is told of downloads, as desktop notifications: that one runs
// (with Cancel where the desktop offers buttons), that it finished (Open and
// Show in folder, or only the latter for a file that could run) or failed, in
// the running one's place, and that a site's downloads were blocked. Always in
// the program's own words, never a server's or a page's.

#include <functional>
#include <memory>
#include <string>

#include "shell/notifications/desktop_notifications.h"

namespace shell {

// Why a download ended without its file.
struct DownloadFailure {
    enum class Kind {
        NoFolder,        // nowhere to save it
        NoSpace,         // it would have gone below the free-space line
        Cancelled,       // by the user
        Refused,         // the server answered with an error status
        NotWritten,      // the download folder refused the data
        ConnectionLost,  // the data stopped before its end
        NotCompleted,    // anything else
        NotRenamed,      // complete, but kept under its temporary name
    } kind = Kind::NotCompleted;
    unsigned status = 0;    // Refused: the HTTP status
    std::string kept_as;    // NotRenamed: where the data is
    int error = 0;          // NotRenamed: why it could not be renamed (errno)
};

// One download's notifications: the running one, which its end replaces. The
// notifications belong to the web context and may go first: then nothing is
// told.
class DownloadNotice {
public:
    explicit DownloadNotice(std::weak_ptr<DesktopNotifications> notifications)
        : notifications_(std::move(notifications)) {}

    // `name` may be empty (not known yet), as may `site` (the program's own).
    // `cancel` is called when the user picks Cancel; it may come after the
    // download is gone.
    void running(const std::string& name, const std::string& site, std::function<void()> cancel);
    void failed(const std::string& name, const DownloadFailure& failure);
    void finished(const std::string& path);
    // The download went without a word: so does its running notification.
    void withdraw();

private:
    void tell(DesktopNotifications::Message message);
    std::weak_ptr<DesktopNotifications> notifications_;
    DesktopNotifications::Id shown_ = 0;  // the running notification, once shown
};

enum class DownloadBlock {
    NotAskedFor,  // its document may not start it
    TooMany,      // the site is past the admission's limits
};

// "Download blocked", naming `site` ("A page" when empty).
void tell_download_blocked(DesktopNotifications& notifications, const std::string& site,
                           DownloadBlock why);

}  // namespace shell
