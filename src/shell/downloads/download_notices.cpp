// What the user is told of downloads, in the program's own words.
#include "shell/downloads/download_notices.h"

#include <cstring>

#include "shell/downloads/runnable_files.h"
#include "shell/translations.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

// The format must hold exactly one %s. The value goes in as an argument, so a percent sign in a
// file name stays plain text. The result is copied into a std::string before the holder lets go of
// the GLib buffer.
std::string printf_text(const char* format, const std::string& value) {
    util::GCharPtr text(g_strdup_printf(format, value.c_str()));
    return text.get();
}

std::string reason_of(const DownloadFailure& failure) {
    using Kind = DownloadFailure::Kind;
    switch (failure.kind) {
    case Kind::NoFolder:
        return _("There is no folder to save it in.");
    case Kind::NoSpace:
        return _("There was not enough space on the disk to save it.");
    case Kind::Cancelled:
        return _("It was cancelled.");
    case Kind::Refused: {
        util::GCharPtr text(g_strdup_printf(_("The server refused to send it (HTTP status %u)."),
                                            failure.status));
        return text.get();
    }
    case Kind::NotWritten:
        return _("It could not be written to the download folder.");
    case Kind::ConnectionLost:
        return _("The connection ended before the whole file had arrived.");
    case Kind::NotRenamed:  // the data is complete: the user is told where it is
        // TRANSLATORS: %s is the path of the file as it was kept.
        return printf_text(_("It could not be given its name; it was kept as %s."), failure.kept_as) +
               " (" + std::strerror(failure.error) + ")";
    case Kind::NotCompleted:
        // Shares the general sentence after the switch, which also serves a value outside the
        // enumerators.
        break;
    }
    return _("It could not be completed.");
}

}  // namespace

// Puts the final message in the running notification's place, or shows it afresh when there is
// none. shown_ is zeroed as its id is handed over, so a later withdraw() leaves the outcome on
// screen.
void DownloadNotice::tell(DesktopNotifications::Message message) {
    auto notifications = notifications_.lock();
    if (!notifications) return;
    if (shown_) notifications->replace(std::exchange(shown_, 0), std::move(message));
    else notifications->show(std::move(message));
}

// Calls show() itself rather than tell(), because the id that comes back must be kept in shown_
// for tell() or withdraw() to use.
void DownloadNotice::running(const std::string& name, const std::string& site,
                             std::function<void()> cancel) {
    auto notifications = notifications_.lock();
    if (!notifications) return;
    DesktopNotifications::Message message;
    message.summary = _("Downloading");
    message.body = (name.empty() ? std::string(_("A file")) : name) + "\n" +
                   printf_text(_("from %s"), site.empty() ? std::string(_("this program")) : site);
    if (notifications->supports_actions()) {
        message.actions = {{"cancel", _("Cancel")}};
        // Holds the callback by value and not this object, so a late click does not depend on the
        // notice still existing.
        message.on_action = [cancel = std::move(cancel)](const std::string& action) {
            if (action == "cancel") cancel();
        };
    }
    shown_ = notifications->show(std::move(message));
}

void DownloadNotice::failed(const std::string& name, const DownloadFailure& failure) {
    // A cancellation comes through here too, and changes only the heading; reason_of() words the
    // body.
    const bool cancelled = failure.kind == DownloadFailure::Kind::Cancelled;
    tell({cancelled ? _("Download cancelled") : _("Download failed"),
          (name.empty() ? std::string(_("The download")) : name) + "\n" + reason_of(failure),
          {},
          {},
          {}});
}

void DownloadNotice::finished(const std::string& path) {
    util::GCharPtr shown(g_path_get_basename(path.c_str()));
    DesktopNotifications::Message message;
    message.summary = _("Download finished");
    message.body = shown.get();
    // A file that could run what a page supplied gets no one-click Open.
    if (is_runnable_download(path))
        message.actions = {{"show", _("Show in folder")}};
    else
        message.actions = {{"open", _("Open")}, {"show", _("Show in folder")}};
    // The path is captured by value, as the click may come long after this call. The runnable test
    // is repeated then, because the file may have changed since the buttons were chosen.
    message.on_action = [path](const std::string& action) {
        if (action == "open" && !is_runnable_download(path)) DesktopNotifications::open_file(path);
        else if (action == "show") DesktopNotifications::show_in_folder(path);
    };
    tell(std::move(message));
}

void DownloadNotice::withdraw() {
    auto notifications = notifications_.lock();
    // Nothing happens when no running notification was shown or when tell() has already used up
    // its id.
    if (notifications && shown_) notifications->close(std::exchange(shown_, 0));
}

// Belongs to no DownloadNotice: no id is kept, so each call shows a notification that nothing here
// later replaces or closes.
void tell_download_blocked(DesktopNotifications& notifications, const std::string& site,
                           DownloadBlock why) {
    const char* format = why == DownloadBlock::NotAskedFor
                             ? _("%s tried to save a file that you did not ask for. It was blocked.")
                             : _("%s started too many downloads. The rest were blocked.");
    const std::string shown = site.empty() ? _("A page") : site;
    notifications.show({_("Download blocked"), printf_text(format, shown), {}, {}, {}});
}

}  // namespace shell
