/*
 * Checks how WorkerPool ends and how many jobs it runs at once. Jobs report through atomics that
 * the test thread polls, and the waits on them mostly have a deadline, so that a wrong pool gives
 * a failed expectation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "shell/threads/worker_pool.h"

namespace {

using namespace std::chrono_literals;

// Records where it was destroyed.
struct Witness {
    std::atomic<int>& destroyed;
    std::thread::id& where;
    // The thread id is stored before the counter goes up. The test reads the plain id only after
    // the atomic count, so the other order would be a race.
    ~Witness() {
        where = std::this_thread::get_id();
        ++destroyed;
    }
};

TEST(WorkerPool, ShutdownFailsQueuedJobsHereWaitsForRunningOnesAndTakesNoMore) {
    shell::WorkerPool pool(1);
    std::atomic<int> destroyed{0};
    std::atomic<int> ran{0};
    std::atomic<bool> running_started{false}, running_finished{false};
    std::thread::id where[4];

    // The one worker is busy until the queued jobs have been dropped, so
    // shutdown() finds them still queued and must wait for this one.
    ASSERT_TRUE(pool.submit([&] {
        running_started = true;
        // A shutdown that waited for this job before dropping the queue would never end without
        // the deadline.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (destroyed < 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Gives a shutdown that does not wait the time to return early and be caught with
        // running_finished still false.
        std::this_thread::sleep_for(20ms);
        running_finished = true;
    }));
    for (auto& place : where) {
        // The job holds the last reference once this round ends, so the witness dies where the
        // pool drops the job.
        std::shared_ptr<Witness> witness(new Witness{destroyed, place});
        ASSERT_TRUE(pool.submit([witness, &ran] { ++ran; }));
    }
    while (!running_started) std::this_thread::sleep_for(1ms);
    pool.shutdown();
    EXPECT_TRUE(running_finished);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(destroyed, 4);
    for (auto& place : where) EXPECT_EQ(place, std::this_thread::get_id());

    EXPECT_FALSE(pool.submit([&] { ++ran; }));
    pool.shutdown();  // twice is harmless
    EXPECT_EQ(ran, 0);
}

TEST(WorkerPool, RunsJobsConcurrentlyUpToItsSize) {
    shell::WorkerPool pool(3);
    std::atomic<int> inside{0}, most{0}, done{0};
    for (int i = 0; i < 12; ++i) {
        pool.submit([&] {
            int now = ++inside;
            // Raises the maximum without a lock. A failed exchange reloads seen: with now 2, if
            // another job has stored 3, the loop ends and 3 stays.
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
            std::this_thread::sleep_for(20ms);
            --inside;
            ++done;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (done < 12 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(done, 12);
    // Exactly 3: more would break the limit, fewer would mean that workers stood idle while jobs
    // waited.
    EXPECT_EQ(most, 3);
}

}  // namespace
