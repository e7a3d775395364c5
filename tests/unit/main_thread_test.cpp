#include <gtest/gtest.h>
#include <glib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "main_loop_fixture.h"
#include "shell/threads/main_thread.h"

namespace {

namespace main_thread = shell::main_thread;
using namespace std::chrono_literals;

// Before the program starts the queue nothing is taken: a task posted then
// would wait for a loop that may never run. First in this file, so that it
// runs before any test has started the queue in this process.
TEST(MainThreadBeforeStart, APostIsRefused) {
    EXPECT_FALSE(shell::main_thread::accepting());
    bool ran = false;
    EXPECT_FALSE(shell::main_thread::post([&ran] { ran = true; }));
    shell::main_thread::discard_refused();
    EXPECT_FALSE(ran);
}

// The test's thread plays the main thread: it owns the default main context,
// where the queue posts its work. Every test starts and stops the queue.
class MainThread : public ::testing::Test {
protected:
    void SetUp() override { main_thread::start(); }
    // Runs whatever a broken queue left behind, so that a failing test
    // wakes its waiters and ends instead of hanging.
    void TearDown() override {
        main_thread::stop();
        main_thread::discard_refused();
        loop_.run_ready();
    }
    testing_support::MainLoop loop_{testing_support::MainLoop::Context::Global};
    // Destroyed after TearDown(), which wakes any waiter a broken queue left.
    std::vector<std::future<util::Result<int>>> waiters_;
};

TEST_F(MainThread, TasksRunInTheOrderPostedAndWorkPostedByATaskComesAfter) {
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(main_thread::post([&ran, i] {
            ran.push_back(i);
            if (i == 0) (void)main_thread::post([&ran] { ran.push_back(100); });
        }));
    // From another thread, the same queue in the same order.
    std::thread([&ran] {
        for (int i = 3; i < 6; ++i) ASSERT_TRUE(main_thread::post([&ran, i] { ran.push_back(i); }));
    }).join();
    EXPECT_TRUE(ran.empty()) << "post() queues even on the main thread";
    ASSERT_TRUE(loop_.run_until([&] { return ran.size() == 7; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 100}));
}

TEST_F(MainThread, AWorkersQueryRunsOnTheMainThreadAndReturnsItsValue) {
    std::atomic<bool> ran_on_main{false};
    auto answer = std::async(std::launch::async, [&] {
        return main_thread::query<int>([&]() -> util::Result<int> {
            ran_on_main = main_thread::is_main_thread();
            return 42;
        });
    });
    ASSERT_TRUE(loop_.run_until([&] { return answer.wait_for(0s) == std::future_status::ready; }));
    auto value = answer.get();
    ASSERT_TRUE(value.ok()) << value.error().description;
    EXPECT_EQ(*value, 42);
    EXPECT_TRUE(ran_on_main);
    // On the main thread itself the query runs at once.
    auto direct = main_thread::query<int>([]() -> util::Result<int> { return 7; });
    ASSERT_TRUE(direct.ok());
    EXPECT_EQ(*direct, 7);
}

TEST_F(MainThread, StopWakesEveryWaiterWithTheReceiveError) {
    // Waiter 0: a worker's query that is queued when the loop ends: its task is dropped.
    waiters_.push_back(std::async(std::launch::async, [] {
        return main_thread::query<int>([]() -> util::Result<int> { return 1; });
    }));
    // The first task queued schedules the drain: then the query is queued.
    // (Only looked for, never dispatched: the loop must not run it.)
    ASSERT_TRUE(loop_.wait_until_pending()) << "the query was never queued";

    // More waiters (1 to 4), each on a reply whose sender sits in a queued task.
    constexpr int kWaiters = 4;
    static std::atomic<int> queued;
    queued = 0;
    for (int i = 0; i < kWaiters; ++i) {
        waiters_.push_back(std::async(std::launch::async, [] {
            shell::OneShot<int> reply;
            auto sender = std::make_shared<shell::OneShot<int>::Sender>(reply.sender());
            if (!main_thread::post([sender] { sender->send(1); })) return util::Result<int>(util::Error{"refused"});
            sender.reset();
            ++queued;
            return reply.wait();
        }));
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (queued < kWaiters && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(queued, kWaiters);

    main_thread::stop();
    for (size_t i = 0; i < waiters_.size(); ++i) {
        ASSERT_EQ(waiters_[i].wait_for(10s), std::future_status::ready) << "waiter " << i << " left waiting";
        auto result = waiters_[i].get();
        ASSERT_FALSE(result.ok()) << "waiter " << i;
        EXPECT_EQ(result.error().description, shell::kReceiveFailed) << "waiter " << i;
    }
}

TEST_F(MainThread, AfterStopNothingRunsAndEveryCallerHearsTheSendError) {
    int ran_at_once = 0;
    ASSERT_TRUE(main_thread::run_or_post([&] { ++ran_at_once; }));
    EXPECT_EQ(ran_at_once, 1) << "run_or_post runs at once on the main thread";

    main_thread::stop();
    std::atomic<int> ran{0};
    // Counts copies of the task destroyed off the main thread: a task may
    // own WebKit objects, so none may go anywhere else.
    std::atomic<int> destroyed_elsewhere{0};
    struct Witness {
        std::atomic<int>* destroyed_elsewhere;
        ~Witness() {
            if (!main_thread::is_main_thread()) ++*destroyed_elsewhere;
        }
    };
    std::function<void()> task = [&ran, witness = Witness{&destroyed_elsewhere}] { ++ran; };

    struct Case {
        const char* what;
        std::function<util::Result<void>()> call;
    };
    const Case cases[] = {
        {"run_or_post here", [&] { return main_thread::run_or_post(task); }},
        {"post here", [&] { return main_thread::post(task); }},
        {"run_or_post from a worker",
         [&] { return std::async(std::launch::async, [&] { return main_thread::run_or_post(task); }).get(); }},
        {"post from a worker",
         [&] { return std::async(std::launch::async, [&] { return main_thread::post(task); }).get(); }},
        {"query here",
         [] {
             auto r = main_thread::query<int>([]() -> util::Result<int> { return 1; });
             return r ? util::Result<void>(util::success()) : util::Result<void>(r.error());
         }},
        {"query from a worker",
         [] {
             return std::async(std::launch::async, [] {
                        auto r = main_thread::query<int>([]() -> util::Result<int> { return 1; });
                        return r ? util::Result<void>(util::success()) : util::Result<void>(r.error());
                    }).get();
         }},
    };
    for (const Case& c : cases) {
        auto result = c.call();
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().description, shell::kSendFailed) << c.what;
    }
    loop_.run_ready();
    main_thread::discard_refused();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(destroyed_elsewhere, 0);
}

}  // namespace
