#pragma once
// One download and its file: where the engine writes it (a free temporary name
// beside its destination), the free space while its data arrives, and the
// rename to the first free name, or the removal of what was written, at its
// end. Also what the downloads of one web context share.

#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>

#include "shell/downloads/download_admission.h"
#include "shell/downloads/download_notices.h"
#include "util/non_copyable.h"
#include "util/owned_source.h"

namespace shell {

// What a web context's downloads share. The context owns it; a download may
// outlive its context, so its job holds only a weak reference.
struct ContextDownloads : util::NonCopyable {
    std::weak_ptr<DesktopNotifications> notifications;  // the context's too
    DownloadAdmission admission;
    // The temporary files of downloads not finished yet. When the program
    // ends in the middle of one, the engine's network process dies with it:
    // the partial file is removed here, as after any failure. The temporary
    // name was free when it was chosen, so whatever is there is the engine's,
    // even when the end comes before the engine has said that it created it.
    std::set<std::string> partials;

    explicit ContextDownloads(std::weak_ptr<DesktopNotifications> notifications)
        : notifications(std::move(notifications)) {}
    ~ContextDownloads();

    // Attaches the downloads to the context, which owns them from then on.
    static std::shared_ptr<ContextDownloads> attach(WebKitWebContext* context);
    // The context's; null when none were attached.
    static std::shared_ptr<ContextDownloads> of(WebKitWebContext* context);

    // Tells that `site`'s download was blocked, once a minute for each site.
    void tell_blocked(const std::string& site, DownloadBlock why);
};

enum class DownloadEnding { None, Refused, NoSpace, CancelledByUser, Told };

// One download, owned by its WebKitDownload (freed with it) through a shared
// pointer, so that the Cancel of a notification, which may come after the
// download has gone, finds the job or nothing.
struct DownloadJob : util::NonCopyable, std::enable_shared_from_this<DownloadJob> {
    DownloadJob(WebKitDownload* download, const std::shared_ptr<ContextDownloads>& downloads);
    ~DownloadJob();

    WebKitDownload* const download;  // owns this job
    const std::weak_ptr<ContextDownloads> downloads;
    DownloadNotice notice;
    std::string site;       // who started it, as the user knows it
    bool admitted = false;  // counted by the admission until it ends
    std::string directory;
    std::string name;       // the cleaned name, before any " (n)"
    std::string temporary;  // where the engine writes
    DownloadEnding ending = DownloadEnding::None;
    guint64 unchecked = 0;  // data since the last look at the free space
    util::OwnedSource running_timer;  // until the running notification is shown

    // Follows the download's signals; the download owns the job.
    static DownloadJob& attach(WebKitDownload* download,
                               const std::shared_ptr<ContextDownloads>& downloads);

    // Shown once it has run for a while, unless it has ended by then.
    void show_running_later();
    // Ends it now for `why`; its "failed" handler tells the user.
    void stop(DownloadEnding why);
    // No longer running: the admission and the partial files forget it.
    void end();
};

}  // namespace shell
