// A web context's downloads: each one that the engine starts is judged (who
// started it, how many its site runs) and then followed as a job.
#include "shell/downloads/gtk/downloads.h"

#include <chrono>

#include "shell/downloads/gtk/download_initiator.h"
#include "shell/downloads/gtk/download_job.h"
#include "shell/translations.h"

namespace shell {
namespace {

void on_download_started(WebKitWebContext* context, WebKitDownload* download, gpointer) {
    auto downloads = ContextDownloads::of(context);
    if (!downloads) return;
    DownloadJob& job = DownloadJob::attach(download, downloads);
    const DownloadStartVerdict verdict = judge_started_download(download);
    job.site = verdict.site;
    if (!verdict.allowed) {
        downloads->tell_blocked(verdict.site, DownloadBlock::NotAskedFor);
        job.stop(DownloadEnding::Refused);
        return;
    }
    // The service is trusted with as many downloads as it starts; any other
    // site is held to the admission's limits.
    if (!verdict.by_service) {
        const auto now = std::chrono::steady_clock::now();
        if (downloads->admission.admit(verdict.site, now) != DownloadAdmission::Verdict::Admitted) {
            downloads->tell_blocked(verdict.site, DownloadBlock::TooMany);
            job.stop(DownloadEnding::Refused);
            return;
        }
        job.admitted = true;
    }
    job.show_running_later();
}

}  // namespace

void attach_downloads(WebKitWebContext* context) {
    bind_translations();
    ContextDownloads::attach(context);
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace shell
