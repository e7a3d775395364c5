#include "shell/downloads.h"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "shell/desktop_notifications.h"
#include "shell/download_files.h"
#include "shell/download_naming.h"
#include "shell/translations.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

struct Job;

struct Downloads {
    DesktopNotifications notifications;
    // Downloads given a temporary file and not finished yet. When the program
    // ends in the middle of one, the engine's network process dies with it:
    // the partial file is removed here, as after any failure. The temporary
    // name was free when it was chosen, so whatever is there is the engine's,
    // even when the end comes before the engine has said that it created it.
    std::set<Job*> unfinished;
    ~Downloads();
};

// One download, owned by its WebKitDownload (freed with it).
struct Job {
    Downloads* downloads;  // lives as long as the context, which outlives its downloads
    std::string directory;
    std::string name;      // the cleaned name, before any " (n)"
    std::string temporary; // where the engine writes
    bool created = false;  // the engine created the temporary file
    bool failed = false;
};

Downloads::~Downloads() {
    for (Job* job : unfinished) {
        g_unlink(job->temporary.c_str());
        // The engine writes beside the destination until the data is complete.
        g_unlink((job->temporary + ".wkdownload").c_str());
    }
}

bool exists(const std::string& path) {
    GStatBuf st;
    return g_lstat(path.c_str(), &st) == 0;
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

void notify_failure(Downloads* downloads, const std::string& name, const std::string& reason) {
    downloads->notifications.notify(_("Download failed"), name + "\n" + reason, {}, nullptr);
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, Job* job) {
    job->directory = choose_directory();
    job->name = clean_download_name(suggested ? suggested : "");
    if (job->directory.empty()) {
        job->failed = true;
        notify_failure(job->downloads, job->name, _("There is no folder to save it in."));
        webkit_download_cancel(download);
        return TRUE;
    }
    do {
        char suffix[16];
        g_snprintf(suffix, sizeof suffix, ".%08x.part", g_random_int());
        job->temporary = job->directory + "/" + job->name + suffix;
    } while (exists(job->temporary));
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, job->temporary.c_str());
    job->downloads->unfinished.insert(job);
    return TRUE;
}

void on_created_destination(WebKitDownload*, const char*, Job* job) { job->created = true; }

void on_failed(WebKitDownload*, GError* error, Job* job) {
    job->downloads->unfinished.erase(job);
    if (job->created) g_unlink(job->temporary.c_str());
    if (job->failed) return;  // already told
    job->failed = true;
    notify_failure(job->downloads, job->name, error ? error->message : "");
}

void on_finished(WebKitDownload*, Job* job) {
    job->downloads->unfinished.erase(job);
    if (job->failed) return;
    const MoveResult moved = move_to_free_name(job->temporary, job->directory, job->name);
    const std::string& target = moved.path;
    if (moved.error != 0) {
        // The data is complete: keep it under its temporary name and say where.
        notify_failure(job->downloads, job->name,
                       std::string(_("It could not be given its name; it was kept as ")) +
                           job->temporary + " (" + std::strerror(moved.error) + ")");
        return;
    }
    util::GCharPtr shown(g_path_get_basename(target.c_str()));
    job->downloads->notifications.notify(
        _("Download finished"), shown.get(),
        {{"open", _("Open")}, {"show", _("Show in folder")}},
        [target](const std::string& action) {
            if (action == "open") DesktopNotifications::open_file(target);
            else if (action == "show") DesktopNotifications::show_in_folder(target);
        });
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, Downloads* downloads) {
    auto* job = new Job{downloads};
    g_object_set_data_full(G_OBJECT(download), "casement-download", job, [](gpointer data) {
        auto* job = static_cast<Job*>(data);
        job->downloads->unfinished.erase(job);
        delete job;
    });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), job);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), job);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), job);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), job);
}

}  // namespace

void attach_downloads(WebKitWebContext* context) {
    bind_translations();
    auto* downloads = new Downloads();
    g_object_set_data_full(G_OBJECT(context), "casement-downloads", downloads,
                           [](gpointer data) { delete static_cast<Downloads*>(data); });
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), downloads);
}

}  // namespace shell
