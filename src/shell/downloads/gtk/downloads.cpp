#include "shell/downloads/gtk/downloads.h"

#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "shell/downloads/download_admission.h"
#include "shell/downloads/download_files.h"
#include "shell/downloads/download_naming.h"
#include "shell/downloads/download_start_rule.h"
#include "shell/downloads/free_space_rule.h"
#include "shell/downloads/runnable_files.h"
#include "shell/notifications/desktop_notifications.h"
#include "shell/page/gtk/main_response.h"
#include "shell/translations.h"
#include "util/glib_holders.h"

namespace shell {
namespace {

constexpr const char* kViewFactsKey = "casement-download-facts";
constexpr const char* kJobKey = "casement-download";
constexpr const char* kDownloadsKey = "casement-downloads";
// How long a download runs before it is shown.
constexpr guint kShowRunningAfterSeconds = 3;
// How much data may arrive between two looks at the free space.
constexpr guint64 kSpaceCheckEvery = 256 * 1024;

// What a view's navigations told about the downloads they may start. The
// engine reports a download with its address only, so the facts are looked
// up by address: the latest navigation to it and the latest response from it.
struct ViewFacts {
    static constexpr size_t kKept = 64;
    std::vector<std::string> service_origins;
    std::string committed;  // the committed top-level document
    struct Navigation {
        std::string uri;
        bool user_gesture;
    };
    struct Response {
        std::string uri;
        bool top_level;
    };
    std::deque<Navigation> navigations;
    std::deque<Response> responses;

    template <typename T>
    static void keep(std::deque<T>& list, T item) {
        list.push_back(std::move(item));
        if (list.size() > kKept) list.pop_front();
    }
    bool user_gesture_for(const std::string& uri) const {
        for (auto it = navigations.rbegin(); it != navigations.rend(); ++it)
            if (it->uri == uri) return it->user_gesture;
        return false;
    }
    std::optional<bool> take_response(const std::string& uri) {
        for (auto it = responses.rbegin(); it != responses.rend(); ++it) {
            if (it->uri != uri) continue;
            const bool top_level = it->top_level;
            responses.erase(std::next(it).base());
            return top_level;
        }
        return std::nullopt;
    }
};

struct Job;

struct Downloads {
    DesktopNotifications* notifications;  // shared on the context, which owns both
    DownloadAdmission admission;
    // Downloads given a temporary file and not finished yet. When the program
    // ends in the middle of one, the engine's network process dies with it:
    // the partial file is removed here, as after any failure. The temporary
    // name was free when it was chosen, so whatever is there is the engine's,
    // even when the end comes before the engine has said that it created it.
    std::set<Job*> unfinished;
    ~Downloads();
};

enum class Ending { None, Refused, NoSpace, CancelledByUser, Told };

// One download, owned by its WebKitDownload (freed with it).
struct Job {
    Downloads* downloads;  // lives as long as the context, which outlives its downloads
    WebKitDownload* download;  // owns this job
    std::string site;      // who started it, as the user knows it
    bool admitted = false; // counted by the admission until it ends
    std::string directory;
    std::string name;      // the cleaned name, before any " (n)"
    std::string temporary; // where the engine writes
    bool created = false;  // the engine created the temporary file
    Ending ending = Ending::None;
    guint64 unchecked = 0; // data since the last look at the free space
    guint running_timer = 0;
    DesktopNotifications::Id shown = 0;  // the running notification, once shown

    void end() {
        if (running_timer) g_source_remove(running_timer);
        running_timer = 0;
        downloads->unfinished.erase(this);
        if (admitted) downloads->admission.finished(site);
        admitted = false;
    }
    ~Job();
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

std::string printf_text(const char* format, const std::string& value) {
    util::GCharPtr text(g_strdup_printf(format, value.c_str()));
    return text.get();
}

// The finished or failed notification takes the place of the running one.
void tell(Job* job, DesktopNotifications::Message message) {
    if (job->shown) {
        job->downloads->notifications->replace(job->shown, std::move(message));
        job->shown = 0;
    } else {
        job->downloads->notifications->show(std::move(message));
    }
}

void tell_failure(Job* job, const std::string& reason, const char* summary = nullptr) {
    const std::string name = job->name.empty() ? _("The download") : job->name;
    tell(job, {summary ? summary : _("Download failed"), name + "\n" + reason, {}, {}, {}});
}

// Ends the download now with `ending`; its "failed" handler tells the user.
void stop(WebKitDownload* download, Job* job, Ending ending) {
    if (job->ending == Ending::None) job->ending = ending;
    webkit_download_cancel(download);
}

// The notice for a download that its document may not start; "%s" is the site.
const char* not_asked_for() { return _("%s tried to save a file that you did not ask for. It was blocked."); }

void tell_refusal(Downloads* downloads, const std::string& site, const char* format) {
    const std::string shown = site.empty() ? _("A page") : site;
    if (!downloads->admission.tell_refusal(site, std::chrono::steady_clock::now())) return;
    downloads->notifications->show({_("Download blocked"), printf_text(format, shown), {}, {}, {}});
}

gboolean show_running(gpointer data) {
    auto* job = static_cast<Job*>(data);
    job->running_timer = 0;
    if (job->ending != Ending::None) return G_SOURCE_REMOVE;
    DesktopNotifications& notifications = *job->downloads->notifications;
    DesktopNotifications::Message message;
    message.summary = _("Downloading");
    message.body = (job->name.empty() ? std::string(_("A file")) : job->name) + "\n" +
                   printf_text(_("from %s"), job->site.empty() ? std::string(_("this program")) : job->site);
    if (notifications.supports_actions()) {
        message.actions = {{"cancel", _("Cancel")}};
        // Found through the download, which may be gone by the time of the click.
        auto* weak = new GWeakRef;
        g_weak_ref_init(weak, nullptr);
        std::shared_ptr<GWeakRef> download(weak, [](GWeakRef* ref) {
            g_weak_ref_clear(ref);
            delete ref;
        });
        g_weak_ref_set(download.get(), job->download);
        message.on_action = [download](const std::string& action) {
            if (action != "cancel") return;
            auto held = util::GObjectPtr<WebKitDownload>::adopt(
                static_cast<WebKitDownload*>(g_weak_ref_get(download.get())));
            if (!held) return;
            auto* job = static_cast<Job*>(g_object_get_data(G_OBJECT(held.get()), kJobKey));
            if (job && job->ending == Ending::None) stop(held.get(), job, Ending::CancelledByUser);
        };
    }
    job->shown = notifications.show(std::move(message));
    return G_SOURCE_REMOVE;
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, Job* job) {
    if (job->ending != Ending::None) {  // refused: it gets no file
        webkit_download_cancel(download);
        return TRUE;
    }
    job->directory = choose_directory();
    job->name = clean_download_name(suggested ? suggested : "");
    if (job->directory.empty()) {
        job->ending = Ending::Told;
        tell_failure(job, _("There is no folder to save it in."));
        webkit_download_cancel(download);
        return TRUE;
    }
    // A size that the server announces must fit before the free-space line;
    // one that does not is refused before anything is written.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
    auto space = space_of(job->directory);
    if (space && (must_stop_for_space(*space) || !announced_size_fits(*space, announced))) {
        stop(download, job, Ending::NoSpace);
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

void on_received_data(WebKitDownload* download, guint64 length, Job* job) {
    if (job->ending != Ending::None || job->directory.empty()) return;
    job->unchecked += length;
    if (job->unchecked < kSpaceCheckEvery) return;
    job->unchecked = 0;
    auto space = space_of(job->directory);
    if (space && must_stop_for_space(*space)) stop(download, job, Ending::NoSpace);
}

void remove_partial(Job* job) {
    if (job->temporary.empty()) return;
    g_unlink(job->temporary.c_str());
    g_unlink((job->temporary + ".wkdownload").c_str());
}

// A download that the engine drops without a word (a later navigation of the
// same document replaced it) leaves nothing behind either.
Job::~Job() {
    end();
    if (ending != Ending::None) return;
    remove_partial(this);
    if (shown) downloads->notifications->close(shown);
}

// The program's own words for what went wrong; never a server's text.
std::string failure_reason(WebKitDownload* download, GError* error) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
    if (status >= 400) {
        util::GCharPtr text(g_strdup_printf(_("The server refused to send it (HTTP status %u)."), status));
        return text.get();
    }
    if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_DESTINATION))
        return _("It could not be written to the download folder.");
    if (error && g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK))
        return _("The connection ended before the whole file had arrived.");
    return _("It could not be completed.");
}

void on_failed(WebKitDownload* download, GError* error, Job* job) {
    job->end();
    // The temporary name was free when it was chosen: whatever is there is
    // the engine's, whether or not it has said so yet.
    remove_partial(job);
    switch (job->ending) {
    case Ending::Refused:
    case Ending::Told:
        return;
    case Ending::NoSpace:
        tell_failure(job, _("There was not enough space on the disk to save it."));
        break;
    case Ending::CancelledByUser:
        tell_failure(job, _("It was cancelled."), _("Download cancelled"));
        break;
    case Ending::None:
        tell_failure(job, failure_reason(download, error));
        break;
    }
    job->ending = Ending::Told;
}

void on_finished(WebKitDownload*, Job* job) {
    job->end();
    if (job->ending != Ending::None) return;
    job->ending = Ending::Told;
    // A page decides nothing about the file's mode: readable, never executable.
    g_chmod(job->temporary.c_str(), 0644);
    const MoveResult moved = move_to_free_name(job->temporary, job->directory, job->name);
    const std::string& target = moved.path;
    if (moved.error != 0) {
        // The data is complete: keep it under its temporary name and say where.
        // TRANSLATORS: %s is the path of the file as it was kept.
        tell_failure(job, printf_text(_("It could not be given its name; it was kept as %s."),
                                      job->temporary) +
                              " (" + std::strerror(moved.error) + ")");
        return;
    }
    util::GCharPtr shown(g_path_get_basename(target.c_str()));
    DesktopNotifications::Message message;
    message.summary = _("Download finished");
    message.body = shown.get();
    // A file that could run what a page supplied gets no one-click Open.
    if (is_runnable_download(target))
        message.actions = {{"show", _("Show in folder")}};
    else
        message.actions = {{"open", _("Open")}, {"show", _("Show in folder")}};
    message.on_action = [target](const std::string& action) {
        if (action == "open" && !is_runnable_download(target)) DesktopNotifications::open_file(target);
        else if (action == "show") DesktopNotifications::show_in_folder(target);
    };
    tell(job, std::move(message));
}

// What a request says of the document that started it (see DownloadStart).
void read_initiator(WebKitURIRequest* request, DownloadStart& start) {
    SoupMessageHeaders* headers = request ? webkit_uri_request_get_http_headers(request) : nullptr;
    if (!headers) return;
    const char* referer = soup_message_headers_get_one(headers, "Referer");
    const char* fetch_site = soup_message_headers_get_one(headers, "Sec-Fetch-Site");
    start.referer = referer ? referer : "";
    start.fetch_site = fetch_site ? fetch_site : "";
}

// Who started it, from what the view's navigations told.
DownloadStartVerdict judge(WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    WebKitURIRequest* request = webkit_download_get_request(download);
    DownloadStart start;
    start.url = request && webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
    auto* facts = view ? static_cast<ViewFacts*>(g_object_get_data(G_OBJECT(view), kViewFactsKey)) : nullptr;
    if (!view) return judge_download_start(start, {});
    // A view that is not watched is not one of ours: nothing to vouch for it.
    if (!facts) return {false, false, ""};
    const std::optional<bool> top_level = facts->take_response(start.url);
    start.via = !top_level ? DownloadStart::Via::Direct
                : *top_level ? DownloadStart::Via::TopLevelNavigation
                             : DownloadStart::Via::FrameNavigation;
    start.top_document = facts->committed;
    start.user_gesture = facts->user_gesture_for(start.url);
    read_initiator(request, start);
    return judge_download_start(start, facts->service_origins);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, Downloads* downloads) {
    Job* job = util::attach_data(download, kJobKey, std::make_unique<Job>(Job{downloads, download}));
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), job);
    g_signal_connect(download, "created-destination", G_CALLBACK(on_created_destination), job);
    g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), job);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), job);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), job);

    const DownloadStartVerdict verdict = judge(download);
    job->site = verdict.site;
    if (!verdict.allowed) {
        tell_refusal(downloads, verdict.site, not_asked_for());
        stop(download, job, Ending::Refused);
        return;
    }
    // The service is trusted with as many downloads as it starts; any other
    // site is held to the admission's limits.
    if (!verdict.by_service) {
        const auto now = std::chrono::steady_clock::now();
        if (downloads->admission.admit(verdict.site, now) != DownloadAdmission::Verdict::Admitted) {
            tell_refusal(downloads, verdict.site, _("%s started too many downloads. The rest were blocked."));
            stop(download, job, Ending::Refused);
            return;
        }
        job->admitted = true;
    }
    job->running_timer = g_timeout_add_seconds(kShowRunningAfterSeconds, show_running, job);
}

// Navigations are only watched here: the view's own handlers decide them.
// A response that would become a download that its document may not start
// is refused here.
// What the engine does with a response that it is not told otherwise: an
// attachment, or a type that the view cannot show, is saved.
bool becomes_download(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    char* disposition = nullptr;
    if (!headers || !soup_message_headers_get_content_disposition(headers, &disposition, nullptr))
        return false;
    util::GCharPtr held(disposition);
    return g_ascii_strcasecmp(disposition, "attachment") == 0;
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, ViewFacts* facts) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        ViewFacts::keep(facts->navigations,
                        {uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != FALSE});
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const bool main_frame =
            webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
        // A proxy's refusal is no file of anyone's: the load failed.
        if (main_frame) {
            MainResponse facts =
                main_response_of(webkit_response_policy_decision_get_response(response_decision));
            if (answered_by_proxy(facts)) {
                note_unshown_main_response(view, std::move(facts));
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
        }
        if (!becomes_download(response_decision)) return FALSE;
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response_decision);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        DownloadStart start;
        start.via = webkit_response_policy_decision_is_main_frame_main_resource(response_decision)
                        ? DownloadStart::Via::TopLevelNavigation
                        : DownloadStart::Via::FrameNavigation;
        start.url = uri ? uri : "";
        start.top_document = facts->committed;
        start.user_gesture = facts->user_gesture_for(start.url);
        read_initiator(request, start);
        const DownloadStartVerdict verdict = judge_download_start(start, facts->service_origins);
        if (!verdict.allowed) {
            // Refused before it becomes a download: the engine drops the
            // response, and its connection, at once. With nothing committed
            // no page asked for it: it is the window's own load, which failed.
            if (main_frame)
                note_unshown_main_response(
                    view, main_response_of(webkit_response_policy_decision_get_response(response_decision)));
            auto* downloads = static_cast<Downloads*>(
                g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kDownloadsKey));
            if (downloads && !(main_frame && facts->committed.empty()))
                tell_refusal(downloads, verdict.site, not_asked_for());
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        ViewFacts::keep(facts->responses, {start.url, start.via == DownloadStart::Via::TopLevelNavigation});
    }
    return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ViewFacts* facts) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    const char* uri = webkit_web_view_get_uri(view);
    facts->committed = uri ? uri : "";
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, ViewFacts* facts) {
    facts->committed.clear();
}

}  // namespace

void attach_downloads(WebKitWebContext* context) {
    bind_translations();
    Downloads* downloads = util::attach_data(
        context, kDownloadsKey,
        std::make_unique<Downloads>(Downloads{&DesktopNotifications::shared_by(G_OBJECT(context))}));
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), downloads);
}

void watch_download_requests(WebKitWebView* view, std::vector<std::string> service_origins) {
    ViewFacts* facts =
        util::attach_data(view, kViewFactsKey, std::make_unique<ViewFacts>(ViewFacts{std::move(service_origins)}));
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), facts);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), facts);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), facts);
}

}  // namespace shell
