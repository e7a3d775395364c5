#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "main_loop_fixture.h"
#include "shell/bridge/command_invocation.h"
#include "shell/threads/main_thread.h"

namespace {

// Stands for the WebKit and JSC objects a transport's answer route owns:
// remembers the thread that released the last reference.
struct RouteObjects {
    std::thread::id* released_on;
    ~RouteObjects() { *released_on = std::this_thread::get_id(); }
};

// Whatever a worker does with a responder, and whenever the main loop runs or
// has ended, the answer route is released on the main thread.
TEST(Responder, AnswerRouteIsReleasedOnTheMainThread) {
    struct Case {
        const char* name;
        bool loop_ended;                                     // stop() before the worker acts
        std::function<void(shell::Responder&)> on_worker;   // before the worker lets go
    } cases[] = {
        {"answered", false, [](shell::Responder& r) { r.answer(shell::Answer::success(1)); }},
        {"dropped unanswered", false, [](shell::Responder&) {}},
        {"refused", false, [](shell::Responder& r) { r.drop(); }},
        {"answered after the loop ended", true,
         [](shell::Responder& r) { r.answer(shell::Answer::success(1)); }},
        {"dropped after the loop ended", true, [](shell::Responder&) {}},
    };
    // The queue posts to the global default context.
    testing_support::MainLoop loop(testing_support::MainLoop::Context::Global);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell::main_thread::start();
        const auto main_id = std::this_thread::get_id();
        std::thread::id released_on;
        int delivered = 0;
        auto objects = std::make_shared<RouteObjects>(RouteObjects{&released_on});
        auto responder = std::make_shared<shell::Responder>(
            [objects, &delivered](shell::Answer) { ++delivered; });
        objects.reset();
        if (c.loop_ended) shell::main_thread::stop();

        // The worker acts, then waits while the main loop delivers, and only
        // then drops its reference: the last one, unless the route moved on.
        std::promise<void> acted, delivered_on_main;
        std::thread worker([&, responder = std::move(responder)]() mutable {
            c.on_worker(*responder);
            acted.set_value();
            delivered_on_main.get_future().wait();
            responder.reset();
        });
        responder.reset();
        acted.get_future().wait();
        loop.run_ready();
        delivered_on_main.set_value();
        worker.join();
        loop.run_ready();
        if (c.loop_ended) shell::main_thread::discard_refused();

        EXPECT_EQ(released_on, main_id);
        EXPECT_EQ(delivered, c.loop_ended || std::string(c.name) == "refused" ? 0 : 1);
    }
    shell::main_thread::start();
}

}  // namespace
