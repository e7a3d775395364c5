#include "shell/downloads/download_notices.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main_loop_fixture.h"
#include "own_process.h"
#include "private_bus.h"
#include "util/glib_holders.h"
#include "util/session_bus.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using shell::DownloadFailure;
using Kind = DownloadFailure::Kind;

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kFileManager = "org.freedesktop.FileManager1";

// The desktop as the notices reach it: a notification server offering
// buttons, and a file manager, noting what they are asked. They answer from
// their connection's worker thread (a filter).
class FakeDesktop {
public:
    struct Log {
        std::mutex mutex;
        std::vector<std::string> calls;
        unsigned next_id = 1;
    };

    explicit FakeDesktop(util::GObjectPtr<GDBusConnection> bus) : bus_(std::move(bus)) {
        filter_ = g_dbus_connection_add_filter(
            bus_.get(), answer, new std::shared_ptr<Log>(log_),
            [](gpointer data) { delete static_cast<std::shared_ptr<Log>*>(data); });
        for (const char* name : {kNotifications, kFileManager})
            EXPECT_TRUE(testing_support::request_name(bus_.get(), name)) << name;
    }
    ~FakeDesktop() { g_dbus_connection_remove_filter(bus_.get(), filter_); }

    GDBusConnection* bus() const { return bus_.get(); }
    std::vector<std::string> calls() const {
        std::lock_guard lock(log_->mutex);
        return log_->calls;
    }
    // Forgets the calls; the next notification is 1 again.
    void clear() {
        std::lock_guard lock(log_->mutex);
        log_->calls.clear();
        log_->next_id = 1;
    }
    void invoke(unsigned id, const char* action) {
        ASSERT_TRUE(g_dbus_connection_emit_signal(bus_.get(), nullptr, "/org/freedesktop/Notifications",
                                                  kNotifications, "ActionInvoked",
                                                  g_variant_new("(us)", id, action), nullptr));
    }

private:
    // Notify as "replaces|summary|body|id=label,...".
    static std::string notify_text(GVariant* body) {
        guint32 replaces = 0;
        const char *summary = nullptr, *text = nullptr;
        util::GVariantPtr actions(g_variant_get_child_value(body, 5));
        g_variant_get_child(body, 1, "u", &replaces);
        g_variant_get_child(body, 3, "&s", &summary);
        g_variant_get_child(body, 4, "&s", &text);
        std::string shown = std::to_string(replaces) + "|" + summary + "|" + text + "|";
        for (gsize i = 0; i + 1 < g_variant_n_children(actions.get()); i += 2) {
            const char *id = nullptr, *label = nullptr;
            g_variant_get_child(actions.get(), i, "&s", &id);
            g_variant_get_child(actions.get(), i + 1, "&s", &label);
            shown += std::string(i ? "," : "") + id + "=" + label;
        }
        return shown;
    }

    static GDBusMessage* answer(GDBusConnection* bus, GDBusMessage* message, gboolean incoming,
                                gpointer data) {
        const char* interface = g_dbus_message_get_interface(message);
        if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            (g_strcmp0(interface, kNotifications) && g_strcmp0(interface, kFileManager)))
            return message;
        auto taken = util::GObjectPtr<GDBusMessage>::adopt(message);  // ours now: not passed on
        Log& log = **static_cast<std::shared_ptr<Log>*>(data);
        const std::string method = g_dbus_message_get_member(message);
        GVariant* body = g_dbus_message_get_body(message);
        auto reply = util::GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_method_reply(message));
        std::string noted;
        {
            std::lock_guard lock(log.mutex);
            if (method == "GetCapabilities") {
                const char* capabilities[] = {"actions", "body", nullptr};
                g_dbus_message_set_body(reply.get(), g_variant_new("(^as)", capabilities));
            } else if (method == "Notify") {
                g_dbus_message_set_body(reply.get(), g_variant_new("(u)", log.next_id++));
                noted = notify_text(body);
            } else {
                util::GCharPtr arguments(body ? g_variant_print(body, FALSE) : g_strdup("()"));
                noted = method + arguments.get();
            }
        }
        g_dbus_connection_send_message(bus, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
        // Noted once answered: a test that sees the call sees its reply sent.
        std::lock_guard lock(log.mutex);
        if (!noted.empty()) log.calls.push_back(noted);
        return nullptr;
    }

    util::GObjectPtr<GDBusConnection> bus_;
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    unsigned filter_ = 0;
};

// The program's session bus is claimed once a process, so each test runs in
// a process of its own (the test program started again, running only it),
// where that bus is the test's, with the fake desktop on it and the
// notifications ready (their capabilities known).
class Desktop {
public:
    Desktop() {
        g_set_application_name("Reader");  // as the program names itself
        g_setenv("DBUS_SESSION_BUS_ADDRESS", daemon_.address().c_str(), TRUE);
        fake_ = std::make_unique<FakeDesktop>(daemon_.connect());
        notifications_ = std::make_shared<shell::DesktopNotifications>();
        if (!util::session_bus() ||
            !loop_.run_until([&] { return notifications_->supports_actions(); }, 5s)) {
            ADD_FAILURE() << "the notifications never reached the test's desktop";
            std::fflush(stdout);
            daemon_.stop();
            _exit(1);  // this is the test's own process: nothing else to end
        }
    }
    ~Desktop() { loop_.run_ready(); }

    // Waits for the desktop to have been asked `count` things in all.
    [[nodiscard]] bool wait_for(size_t count) {
        return loop_.run_until([&] { return fake_->calls().size() >= count; }, 5s);
    }
    // What the program has sent the desktop so far has been handled there,
    // and the desktop's answers here.
    void settle() {
        util::GVariantPtr reply(g_dbus_connection_call_sync(
            util::session_bus(), g_dbus_connection_get_unique_name(fake_->bus()), "/",
            "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr));
        EXPECT_TRUE(reply);
        reply.reset(g_dbus_connection_call_sync(
            fake_->bus(), g_dbus_connection_get_unique_name(util::session_bus()), "/",
            "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr, nullptr));
        EXPECT_TRUE(reply);
        loop_.run_ready();
    }

    testing_support::MainLoop loop_;
    testing_support::PrivateBus daemon_;
    std::unique_ptr<FakeDesktop> fake_;
    std::shared_ptr<shell::DesktopNotifications> notifications_;
};

fs::path temporary_directory() {
    char pattern[] = "/tmp/download-notices-test.XXXXXX";
    return mkdtemp(pattern);
}

// What each turn of a download shows, in the program's words, the end in the
// running one's place.
TEST(DownloadNotices, TellTheDownloadsTurnsInPlace) {
    testing_support::in_own_process([] {
        Desktop desktop;
        const fs::path dir = temporary_directory();
        std::ofstream(dir / "notes.txt") << "plain words\n";
        std::ofstream(dir / "setup.sh") << "#!/bin/sh\necho hi\n";
        const std::string notes = (dir / "notes.txt").string(), setup = (dir / "setup.sh").string();
        const std::string running = "0|Downloading|report.pdf\nfrom files.example|cancel=Cancel";
        using Step = std::function<void(shell::DownloadNotice&)>;
        const Step run = [](shell::DownloadNotice& n) { n.running("report.pdf", "files.example", [] {}); };
        const auto fail = [](const char* name, DownloadFailure failure) {
            return [=](shell::DownloadNotice& n) { n.failed(name, failure); };
        };
        struct Case {
            std::vector<Step> steps;
            std::vector<std::string> shown;
        } cases[] = {
            {{[](shell::DownloadNotice& n) { n.running("", "", [] {}); }},
             {"0|Downloading|A file\nfrom this program|cancel=Cancel"}},
            {{run, fail("report.pdf", {Kind::Cancelled})},
             {running, "1|Download cancelled|report.pdf\nIt was cancelled.|"}},
            {{run, fail("", {Kind::Refused, 404})},
             {running, "1|Download failed|The download\nThe server refused to send it (HTTP status 404).|"}},
            {{run, fail("report.pdf", {Kind::ConnectionLost})},
             {running, "1|Download failed|report.pdf\nThe connection ended before the whole file had arrived.|"}},
            // No running notice: the end is shown on its own.
            {{fail("big.iso", {Kind::NoSpace})},
             {"0|Download failed|big.iso\nThere was not enough space on the disk to save it.|"}},
            {{run, [&](shell::DownloadNotice& n) { n.finished(notes); }},
             {running, "1|Download finished|notes.txt|open=Open,show=Show in folder"}},
            // A file that could run is not offered Open.
            {{run, [&](shell::DownloadNotice& n) { n.finished(setup); }},
             {running, "1|Download finished|setup.sh|show=Show in folder"}},
            {{run, [](shell::DownloadNotice& n) { n.withdraw(); }, [](shell::DownloadNotice& n) { n.withdraw(); }},
             {running, "CloseNotification(1,)"}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.shown.back());
            desktop.fake_->clear();
            shell::DownloadNotice notice(desktop.notifications_);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                c.steps[i](notice);
                // Each once the desktop has it, as when the download's turns are far apart.
                if (i + 1 < c.steps.size()) {
                    ASSERT_TRUE(desktop.wait_for(i + 1));
                    desktop.settle();
                }
            }
            desktop.settle();
            EXPECT_EQ(desktop.fake_->calls(), c.shown);
        }
        fs::remove_all(dir);
    });
}

TEST(DownloadNotices, TellWhyDownloadsWereBlocked) {
    testing_support::in_own_process([] {
        Desktop desktop;
        struct Case {
            const char* site;
            shell::DownloadBlock why;
            const char* shown;
        } cases[] = {
            {"", shell::DownloadBlock::NotAskedFor,
             "0|Download blocked|A page tried to save a file that you did not ask for. It was blocked.|"},
            {"ads.example", shell::DownloadBlock::TooMany,
             "0|Download blocked|ads.example started too many downloads. The rest were blocked.|"},
        };
        for (const auto& c : cases) {
            desktop.fake_->clear();
            shell::tell_download_blocked(*desktop.notifications_, c.site, c.why);
            desktop.settle();
            EXPECT_EQ(desktop.fake_->calls(), std::vector<std::string>{c.shown});
        }
    });
}

// Once the notifications have gone (with the web context), nothing is told
// and nothing breaks.
TEST(DownloadNotices, AfterTheNotificationsHaveGoneNothingIsTold) {
    testing_support::in_own_process([] {
        Desktop desktop;
        shell::DownloadNotice notice(desktop.notifications_);
        notice.running("report.pdf", "files.example", [] {});
        ASSERT_TRUE(desktop.wait_for(1));
        desktop.settle();
        desktop.fake_->clear();
        desktop.notifications_.reset();
        notice.withdraw();
        notice.failed("report.pdf", {Kind::NotWritten});
        notice.finished("/tmp/report.pdf");
        notice.running("again.pdf", "", [] {});
        desktop.settle();
        EXPECT_EQ(desktop.fake_->calls(), std::vector<std::string>{});
    });
}

// The buttons do what they say: Cancel cancels, Open opens the file with its
// default application (never one that could run), Show in folder asks the
// file manager.
TEST(DownloadNotices, TheButtonsDoWhatTheySay) {
    testing_support::in_own_process([] {
        const fs::path dir = temporary_directory();
        // The default application for text, which notes what it was given.
        fs::create_directories(dir / "data/applications");
        fs::create_directories(dir / "config");
        const fs::path opened = dir / "opened";
        {
            std::ofstream script(dir / "opener");
            script << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
        }
        fs::permissions(dir / "opener", fs::perms::owner_all);
        std::ofstream(dir / "data/applications/opener.desktop")
            << "[Desktop Entry]\nType=Application\nName=Opener\nMimeType=text/plain;\nExec="
            << (dir / "opener").string() << " %f\n";
        std::ofstream(dir / "config/mimeapps.list")
            << "[Default Applications]\ntext/plain=opener.desktop\napplication/x-shellscript=opener.desktop\n";
        g_setenv("XDG_DATA_HOME", (dir / "data").c_str(), TRUE);
        g_setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), TRUE);
        std::ofstream(dir / "notes.txt") << "plain words\n";
        std::ofstream(dir / "setup.sh") << "#!/bin/sh\necho hi\n";
        const std::string notes = (dir / "notes.txt").string(), setup = (dir / "setup.sh").string();

        Desktop desktop;
        int cancels = 0;
        shell::DownloadNotice download(desktop.notifications_);
        download.running("notes.txt", "", [&] { ++cancels; });
        ASSERT_TRUE(desktop.wait_for(1));
        desktop.settle();
        desktop.fake_->invoke(1, "default");  // a click on the notification itself
        desktop.settle();
        EXPECT_EQ(cancels, 0);
        desktop.fake_->invoke(1, "cancel");
        desktop.settle();
        EXPECT_EQ(cancels, 1);

        // Each finished file's notification: 2 for setup.sh, 3 for notes.txt.
        shell::DownloadNotice runnable(desktop.notifications_), text(desktop.notifications_);
        runnable.finished(setup);
        ASSERT_TRUE(desktop.wait_for(2));
        text.finished(notes);
        ASSERT_TRUE(desktop.wait_for(3));
        desktop.settle();
        desktop.fake_->clear();
        desktop.fake_->invoke(2, "open");  // offered no Open: a desktop that sends it anyway
        desktop.fake_->invoke(2, "show");
        desktop.fake_->invoke(3, "show");
        desktop.settle();
        ASSERT_TRUE(desktop.wait_for(2));
        desktop.settle();
        util::GCharPtr setup_uri(g_filename_to_uri(setup.c_str(), nullptr, nullptr));
        util::GCharPtr notes_uri(g_filename_to_uri(notes.c_str(), nullptr, nullptr));
        EXPECT_EQ(desktop.fake_->calls(),
                  (std::vector<std::string>{"ShowItems([" + std::string("'") + setup_uri.get() + "'], '')",
                                            "ShowItems([" + std::string("'") + notes_uri.get() + "'], '')"}));
        desktop.fake_->invoke(3, "open");
        EXPECT_TRUE(desktop.loop_.run_until([&] { return fs::exists(opened); }, 5s));
        desktop.settle();
        // The launch is asynchronous; what opened anything before it has too.
        std::ifstream log(opened);
        std::string all((std::istreambuf_iterator<char>(log)), {});
        EXPECT_EQ(all, notes + "\n");
        fs::remove_all(dir);
    });
}

}  // namespace
