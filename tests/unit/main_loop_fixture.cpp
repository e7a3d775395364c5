#include "main_loop_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <thread>

#include "util/owned_source.h"

namespace testing_support {
namespace {

// The warnings and criticals that do not fail a test: each one comes from
// how the tests run, not from a fault of the code under test. Matched on the
// log domain and a part of the message.
struct Allowed {
    const char* domain;
    const char* contains;
    const char* reason;
};
constexpr Allowed kAllowed[] = {
    {"GLib", "g_set_application_name() called multiple times",
     "the program builds its App once; the Display* tests build one per test, in one process"},
};

std::string_view field(const GLogField* fields, gsize count, const char* key) {
    for (gsize i = 0; i < count; ++i) {
        if (std::strcmp(fields[i].key, key) != 0) continue;
        const auto* text = static_cast<const char*>(fields[i].value);
        return fields[i].length < 0 ? std::string_view(text) : std::string_view(text, fields[i].length);
    }
    return {};
}

bool allowed(std::string_view domain, std::string_view message) {
    for (const Allowed& entry : kAllowed)
        if (domain == entry.domain && message.find(entry.contains) != std::string_view::npos) return true;
    return false;
}

// Every message is still written as GLib would; a warning or a critical that
// is not allowed also fails the running test. (Errors abort on their own.)
GLogWriterOutput fail_on_warnings(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL)) {
        const auto domain = field(fields, count, "GLIB_DOMAIN");
        const auto message = field(fields, count, "MESSAGE");
        if (!allowed(domain, message))
            ADD_FAILURE() << (level & G_LOG_LEVEL_CRITICAL ? "critical" : "warning") << " from "
                          << (domain.empty() ? "(no domain)" : domain) << ": " << message;
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

// Before main(): a process has one writer, and it must be set before the
// first message.
const bool kWriterSet = [] {
    g_log_set_writer_func(fail_on_warnings, nullptr, nullptr);
    return true;
}();

// How often a wait wakes the loop to look at its condition and its deadline.
constexpr std::chrono::milliseconds kLook{5};
// More dispatches than any test makes while its loop is busy: past that, a
// source is ready on every turn and the loop would never go idle.
constexpr int kMostReadyTurns = 100000;

}  // namespace

// Pushing the global default too makes this thread its owner and keeps
// another context from being the thread default under the test.
MainLoop::MainLoop(Context which) {
    if (which == Context::Private) own_.reset(g_main_context_new());
    g_main_context_push_thread_default(context());
}

MainLoop::~MainLoop() {
    run_ready();
    g_main_context_pop_thread_default(context());
}

GMainContext* MainLoop::context() const { return own_ ? own_.get() : g_main_context_default(); }

bool MainLoop::run_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // On the thread-default context, which is this loop's.
    const auto wake = util::OwnedSource::timeout(kLook, [] { return true; });
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        g_main_context_iteration(context(), TRUE);
    }
    return true;
}

void MainLoop::run_ready() {
    for (int turn = 0; g_main_context_iteration(context(), FALSE); ++turn) {
        if (turn == kMostReadyTurns) {
            ADD_FAILURE() << "the main loop never went idle";
            return;
        }
    }
}

bool MainLoop::wait_until_pending(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!g_main_context_pending(context())) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace testing_support
