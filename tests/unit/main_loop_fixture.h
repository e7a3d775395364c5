#pragma once
// The main loop as the unit tests turn it: only through this class, with a
// deadline on every wait, so that a broken test fails instead of hanging.
//
// A test's loop runs on a context of its own, pushed as the thread default
// for the loop's lifetime, so that no source leaks from one test to another.
// The Display* tests and the main-thread queue use GLib's global default
// context instead: GTK, WebKit and g_idle_add() put their sources there.
//
// Linking this file also makes every GLib warning and critical fail the test
// during which it is logged, unless the allow-list in main_loop_fixture.cpp
// names it (with its reason).

#include <glib.h>

#include <chrono>
#include <functional>

#include "util/owned.h"

namespace testing_support {

class MainLoop {
public:
    enum class Context {
        Private,  // a new context, the thread default while the MainLoop lives
        Global,   // GLib's global default context (GTK, WebKit, g_idle_add)
    };

    explicit MainLoop(Context which = Context::Private);
    // Runs what is still ready, so that a failing test's leftovers do not
    // reach the next test, then gives the context back.
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    GMainContext* context() const;

    // Turns the loop until `condition` holds; false if `timeout` passes first.
    // The loop wakes every few milliseconds to look again, so a condition that
    // another thread makes true without waking the loop is seen too.
    [[nodiscard]] bool run_until(const std::function<bool()>& condition,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Dispatches what is ready now, and what that makes ready, without
    // waiting for anything; fails the test if the loop never goes idle.
    void run_ready();
    // Waits until a source on the context is ready, dispatching nothing.
    [[nodiscard]] bool wait_until_pending(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    util::Owned<GMainContext, g_main_context_unref> own_;  // null for the global default
};

}  // namespace testing_support
