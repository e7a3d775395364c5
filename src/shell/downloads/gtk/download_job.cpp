// One download and its file, from the engine's start to the rename or removal.
#include "shell/downloads/gtk/download_job.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <chrono>
#include <optional>

#include "shell/downloads/download_files.h"
#include "shell/downloads/download_naming.h"
#include "shell/downloads/free_space_rule.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

constexpr const char* kJobKey = "casement-download";
constexpr const char* kDownloadsKey = "casement-downloads";
// How long a download runs before it is shown.
constexpr unsigned kShowRunningAfterSeconds = 3;
// How much data may arrive between two looks at the free space.
constexpr guint64 kSpaceCheckEvery = 256 * 1024;

bool exists(const std::string& path) {
    GStatBuf st;
    return g_lstat(path.c_str(), &st) == 0;
}

std::optional<FileSystemSpace> space_of(const std::string& directory) {
    struct statvfs st {};
    if (statvfs(directory.c_str(), &st) != 0) return std::nullopt;
    return FileSystemSpace{static_cast<std::uint64_t>(st.f_blocks) * st.f_frsize,
                           static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize};
}

std::string choose_directory() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    for (const std::string& directory :
         download_directory_candidates(xdg ? std::optional<std::string>(xdg) : std::nullopt,
                                       g_get_home_dir())) {
        if (g_mkdir_with_parents(directory.c_str(), 0755) == 0 &&
            g_file_test(directory.c_str(), G_FILE_TEST_IS_DIR))
            return directory;
    }
    return "";
}

void remove_partial(const std::string& temporary) {
    if (temporary.empty()) return;
    g_unlink(temporary.c_str());
    // The engine writes beside the destination until the data is complete.
    g_unlink((temporary + ".wkdownload").c_str());
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, DownloadJob* job) {
    if (job->ending != DownloadEnding::None) {  // refused: it gets no file
        webkit_download_cancel(download);
        return TRUE;
    }
    job->directory = choose_directory();
    job->name = clean_download_name(suggested ? suggested : "");
    if (job->directory.empty()) {
        job->ending = DownloadEnding::Told;
        job->notice.failed(job->name, {DownloadFailure::Kind::NoFolder});
        webkit_download_cancel(download);
        return TRUE;
    }
    // A size that the server announces must fit before the free-space line;
    // one that does not is refused before anything is written.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
    auto space = space_of(job->directory);
    if (space && (must_stop_for_space(*space) || !announced_size_fits(*space, announced))) {
        job->stop(DownloadEnding::NoSpace);
        return TRUE;
    }
    do {
        char suffix[16];
        g_snprintf(suffix, sizeof suffix, ".%08x.part", g_random_int());
        job->temporary = job->directory + "/" + job->name + suffix;
    } while (exists(job->temporary));
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, job->temporary.c_str());
    if (auto downloads = job->downloads.lock()) downloads->partials.insert(job->temporary);
    return TRUE;
}

void on_received_data(WebKitDownload*, guint64 length, DownloadJob* job) {
    if (job->ending != DownloadEnding::None || job->directory.empty()) return;
    job->unchecked += length;
    if (job->unchecked < kSpaceCheckEvery) return;
    job->unchecked = 0;
    auto space = space_of(job->directory);
    if (space && must_stop_for_space(*space)) job->stop(DownloadEnding::NoSpace);
}

// What went wrong, as the program says it; never a server's text.
DownloadFailure failure_of(WebKitDownload* download, GError* error) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (status >= 400) return {DownloadFailure::Kind::Refused, status};
    if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        return {DownloadFailure::Kind::NotWritten};
    if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))
        return {DownloadFailure::Kind::ConnectionLost};
    return {DownloadFailure::Kind::NotCompleted};
}

void on_failed(WebKitDownload* download, GError* error, DownloadJob* job) {
    job->end();
    // The temporary name was free when it was chosen: whatever is there is
    // the engine's, whether or not it has said so yet.
    remove_partial(job->temporary);
    switch (job->ending) {
    case DownloadEnding::Refused:
    case DownloadEnding::Told:
        return;
    case DownloadEnding::NoSpace:
        job->notice.failed(job->name, {DownloadFailure::Kind::NoSpace});
        break;
    case DownloadEnding::CancelledByUser:
        job->notice.failed(job->name, {DownloadFailure::Kind::Cancelled});
        break;
    case DownloadEnding::None:
        job->notice.failed(job->name, failure_of(download, error));
        break;
    }
    job->ending = DownloadEnding::Told;
}

void on_finished(WebKitDownload*, DownloadJob* job) {
    job->end();
    if (job->ending != DownloadEnding::None) return;
    job->ending = DownloadEnding::Told;
    // A page decides nothing about the file's mode: readable, never executable.
    g_chmod(job->temporary.c_str(), 0644);
    const MoveResult moved = move_to_free_name(job->temporary, job->directory, job->name);
    if (moved.error != 0) {
        job->notice.failed(job->name,
                           {DownloadFailure::Kind::NotRenamed, 0, job->temporary, moved.error});
        return;
    }
    job->notice.finished(moved.path);
}

}  // namespace

ContextDownloads::~ContextDownloads() {
    for (const std::string& temporary : partials) remove_partial(temporary);
}

using SharedDownloads = std::shared_ptr<ContextDownloads>;

SharedDownloads ContextDownloads::attach(WebKitWebContext* context) {
    auto downloads = std::make_shared<ContextDownloads>(DesktopNotifications::shared_by(G_OBJECT(context)));
    util::attach_data(context, kDownloadsKey, std::make_unique<SharedDownloads>(downloads));
    return downloads;
}

SharedDownloads ContextDownloads::of(WebKitWebContext* context) {
    auto* held = static_cast<SharedDownloads*>(g_object_get_data(G_OBJECT(context), kDownloadsKey));
    return held ? *held : nullptr;
}

void ContextDownloads::tell_blocked(const std::string& site, DownloadBlock why) {
    auto shown = notifications.lock();
    if (shown && admission.tell_refusal(site, std::chrono::steady_clock::now()))
        tell_download_blocked(*shown, site, why);
}

DownloadJob::DownloadJob(WebKitDownload* download, const std::shared_ptr<ContextDownloads>& downloads)
    : download(download), downloads(downloads), notice(downloads->notifications) {}

DownloadJob& DownloadJob::attach(WebKitDownload* download,
                                 const std::shared_ptr<ContextDownloads>& downloads) {
    using Held = std::shared_ptr<DownloadJob>;
    auto held = std::make_unique<Held>(std::make_shared<DownloadJob>(download, downloads));
    DownloadJob* job = util::attach_data(download, kJobKey, std::move(held))->get();
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), job);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), job);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), job);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), job);
    return *job;
}

void DownloadJob::show_running_later() {
    running_timer = util::OwnedSource::timeout_seconds(kShowRunningAfterSeconds, [this] {
        if (ending != DownloadEnding::None) return false;
        notice.running(name, site, [weak = weak_from_this()] {
            if (auto job = weak.lock(); job && job->ending == DownloadEnding::None)
                job->stop(DownloadEnding::CancelledByUser);
        });
        return false;
    });
}

void DownloadJob::stop(DownloadEnding why) {
    if (ending == DownloadEnding::None) ending = why;
    webkit_download_cancel(download);
}

void DownloadJob::end() {
    running_timer.reset();
    if (auto shared = downloads.lock()) {
        shared->partials.erase(temporary);
        if (admitted) shared->admission.finished(site);
    }
    admitted = false;
}

// A download that the engine drops without a word (a later navigation of the
// same document replaced it) leaves nothing behind either.
DownloadJob::~DownloadJob() {
    end();
    if (ending != DownloadEnding::None) return;
    remove_partial(temporary);
    notice.withdraw();
}

}  // namespace shell
