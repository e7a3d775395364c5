// When and how the window state is saved while the program runs: the
// debounce of a burst of changes, the writer's thread, and which window
// events count as changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <atomic>
#include <filesystem>
#include <future>

#include "fake_clock.h"
#include "fake_window_ops.h"
#include "shell/threads/main_thread.h"
#include "window_state/save_debounce.h"
#include "window_state/state_file.h"
#include "window_state/state_writer.h"
#include "window_state/window_state_store.h"

namespace {

using namespace std::chrono_literals;
using window_state::SaveDebounce;

// A clock that moves only when told, and the one timer the debounce arms.
struct FakeTimeline {
    testing_support::FakeClock clock;
    const util::Clock::TimePoint start = clock.now();
    std::optional<util::Clock::TimePoint> due;
    std::vector<util::Clock::TimePoint> saves;
    SaveDebounce debounce{1000ms, clock,
                          [this](std::chrono::milliseconds delay) {
                              EXPECT_FALSE(due) << "one timer at a time";
                              due = clock.now() + delay;
                          },
                          [this] { saves.push_back(clock.now()); }};

    // Steps the clock forward, firing the timer when it falls due.
    void advance(std::chrono::milliseconds by) {
        const auto end = clock.now() + by;
        while (due && *due <= end) {
            clock.advance(*due - clock.now());
            due.reset();
            debounce.fire();
        }
        clock.advance(end - clock.now());
    }
    // When a save came, from the start of the test.
    std::chrono::milliseconds at(size_t save) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(saves.at(save) - start);
    }
};

TEST(SaveDebounce, ABurstIsSavedOnceAQuietPeriodAfterItsLastChange) {
    FakeTimeline t;
    // A drag: a change per motion event, 60 a second, for 2 s.
    for (int i = 0; i < 120; ++i) {
        // The first change arms a timer for 1000 ms while changes go on until 1904 ms. With one
        // timer at a time, that timer has to fire mid-burst without saving and be armed again.
        t.debounce.changed();
        t.advance(16ms);
    }
    // The loop's last change comes at 1904 ms, before its own 16 ms step, so the save belongs at
    // 2904 ms and not 1000 ms after the loop's end at 1920 ms.
    const auto last_change = 119 * 16ms;
    t.advance(5s);
    ASSERT_EQ(t.saves.size(), 1u);
    EXPECT_EQ(t.at(0), last_change + 1000ms);
    EXPECT_FALSE(t.debounce.pending());
}

TEST(SaveDebounce, SeparateChangesAreSavedSeparatelyAndNothingIsSavedUnchanged) {
    FakeTimeline t;
    t.advance(10s);
    EXPECT_TRUE(t.saves.empty());
    t.debounce.changed();
    // The change at 10000 ms is saved at 11000 ms, and the clock stops at 11500 ms. The next
    // change is then due at 12500 ms.
    t.advance(1500ms);
    t.debounce.changed();
    // Stops at 12499 ms, one millisecond short, so only the first save may be there. The following
    // step lands exactly on the due time.
    t.advance(999ms);
    EXPECT_EQ(t.saves.size(), 1u);
    t.advance(1ms);
    ASSERT_EQ(t.saves.size(), 2u);
    EXPECT_EQ(t.at(0), 11000ms);
    EXPECT_EQ(t.at(1), 12500ms);
}

TEST(SaveDebounce, FlushSavesAWaitingChangeAtOnceAndOnlyOnce) {
    FakeTimeline t;
    // With no change waiting, flush() reports false.
    EXPECT_FALSE(t.debounce.flush());
    t.debounce.changed();
    t.advance(200ms);
    EXPECT_TRUE(t.debounce.flush());
    EXPECT_EQ(t.at(0), 200ms);
    t.advance(5s);  // the timer still armed finds nothing to save
    EXPECT_EQ(t.saves.size(), 1u);
    t.debounce.changed();  // and a later change arms it again
    // The clock stood at 5200 ms, so the timer falls due at exactly 6200 ms, the end of this step,
    // and advance() counts that as reached.
    t.advance(1s);
    EXPECT_EQ(t.saves.size(), 2u);
}

// Records what it is asked to write; fails while told to.
struct FakeDisk {
    // Guards the record while the writer's thread is in write(). The tests read the record without
    // it, once a drain, a finished write_now() or the writer's destruction has ended the writing.
    std::mutex lock;
    std::vector<std::string> written;
    std::atomic<bool> failing{false};
    // Tells the test that a write has begun. A promise can be fulfilled only once, which is why
    // waited limits the blocking to the first write.
    std::promise<void> first_started;
    // Left invalid, it makes no write block. Given a future, it holds the first write until the
    // test lets go.
    std::shared_future<void> release;
    bool waited = false;

    util::Result<void> write(const std::string& contents) {
        std::unique_lock l(lock);
        if (!waited && release.valid()) {
            waited = true;
            first_started.set_value();
            // The lock is not held during the wait, so the blocked write does not keep another
            // caller out of the record.
            l.unlock();
            release.wait();
            l.lock();
        }
        if (failing) return util::Error{"No space left on device (os error 28)"};
        written.push_back(contents);
        return util::success();
    }
};

TEST(StateWriter, SkipsUnchangedContentsAndTriesAgainAfterAFailure) {
    FakeDisk disk;
    window_state::StateWriter writer([&](const std::string& c) { return disk.write(c); });
    // Tells the writer what the file holds without writing, so the equal submission after it can
    // be skipped.
    writer.set_on_disk("A");
    writer.submit("A");
    writer.drain();
    EXPECT_TRUE(disk.written.empty()) << "the file already holds it";
    disk.failing = true;
    writer.submit("B");
    writer.drain();
    // submit() returns no result, so the failure is observed through write_now(). It also shows
    // that the failed background attempt did not mark "B" as being on disk.
    EXPECT_FALSE(writer.write_now("B").ok());
    disk.failing = false;
    writer.submit("B");  // the same contents, now that the disk takes them
    writer.drain();
    EXPECT_EQ(disk.written, std::vector<std::string>{"B"});
    // Success here means the file already holds the contents: the count checked next stays at one.
    EXPECT_TRUE(writer.write_now("B").ok());
    EXPECT_EQ(disk.written.size(), 1u);
}

TEST(StateWriter, NewerContentsReplaceQueuedOnesAndAreWrittenBeforeTheEnd) {
    FakeDisk disk;
    std::promise<void> release;
    disk.release = release.get_future().share();
    auto started = disk.first_started.get_future();
    {
        window_state::StateWriter writer([&](const std::string& c) { return disk.write(c); });
        writer.submit("first");
        // Without this wait "second" could replace "first" before the thread had picked it up, and
        // the order checked below would not be certain.
        started.wait();  // the writer's thread is inside the first write
        writer.submit("second");
        writer.submit("third");
        // From here the thread races the last submission: "third" is written if it is picked up
        // before "fourth" arrives, otherwise replaced. Hence two or three writes are both right.
        release.set_value();
        writer.submit("fourth");
        // Destroyed here: what is still queued is written first.
    }
    ASSERT_GE(disk.written.size(), 2u);
    EXPECT_EQ(disk.written.front(), "first");
    EXPECT_EQ(disk.written.back(), "fourth");
    EXPECT_LE(disk.written.size(), 3u);
    EXPECT_EQ(std::count(disk.written.begin(), disk.written.end(), "second"), 0);
}

TEST(StateWriter, WriteNowComesAfterEverythingQueued) {
    FakeDisk disk;
    std::promise<void> release;
    disk.release = release.get_future().share();
    auto started = disk.first_started.get_future();
    window_state::StateWriter writer([&](const std::string& c) { return disk.write(c); });
    writer.submit("queued");
    started.wait();
    // write_now() blocks until its contents are dealt with, so it runs on another thread while
    // this one still holds the first write back.
    auto final_write = std::async(std::launch::async, [&] { return writer.write_now("final").ok(); });
    // A timeout is the wanted outcome: the final write must still be waiting behind the blocked
    // one.
    EXPECT_EQ(final_write.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    EXPECT_TRUE(final_write.get());
    EXPECT_EQ(disk.written, (std::vector<std::string>{"queued", "final"}));
}

class StoreChanges : public ::testing::Test {
protected:
    void SetUp() override {
        shell::main_thread::start();
        char pattern[] = "/tmp/store-changes.XXXXXX";
        root = mkdtemp(pattern);
        ops.windows["main"];
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root;
    testing_support::FakeWindowOps ops;
};

TEST_F(StoreChanges, OnlyEventsThatChangeWhatIsSavedCount) {
    window_state::WindowStateStore store(ops, {}, root);
    store.load_window_states();
    int changes = 0;
    store.on_change([&] { ++changes; });
    store.track_window("main");
    EXPECT_EQ(changes, 0) << "the restore's own record is no change";
    auto& listener = *ops.windows["main"].listeners.at(0);
    const auto record = store.snapshot().at("main");
    struct Step {
        std::function<void()> event;
        int changes;
    } steps[] = {
        {[&] { listener.on_resized({record.width, record.height}); }, 0},
        {[&] { listener.on_moved({record.x, record.y}); }, 1},  // prev_x, prev_y catch up
        {[&] { listener.on_moved({record.x, record.y}); }, 0},
        {[&] { listener.on_moved({record.x + 5, record.y}); }, 1},
        {[&] { listener.on_resized({record.width + 5, record.height}); }, 1},
        {[&] { listener.on_state_changed(); }, 1},
        {[&] { listener.on_moved({record.x + 5, record.y}); }, 1},      // prev_x catches up
        {[&] { listener.on_moved({record.x + 5, record.y + 5}); }, 1},
        {[&] { listener.on_moved({record.x + 5, record.y + 5}); }, 1},  // prev_y alone catches up
        {[&] { listener.on_moved({record.x + 5, record.y + 5}); }, 0},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const int before = changes;
        steps[i].event();
        EXPECT_EQ(changes - before, steps[i].changes) << "step " << i;
    }
}

TEST_F(StoreChanges, WritesInTheBackgroundOnlyWhatDiffersFromTheFile) {
    {
        window_state::WindowStateStore first(ops, {}, root);
        first.load_window_states();
        first.track_window("main");
        ASSERT_TRUE(first.save_window_state(window_state::StateFlags::ALL).ok());
    }
    const std::string path = root + "/.window-state.json";
    // A save replaces the file by renaming a new one over it, so an unchanged inode number shows
    // that no write took place.
    struct stat before{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    window_state::WindowStateStore store(ops, {}, root);
    store.load_window_states();
    store.track_window("main");
    store.write_later(*store.capture_all(window_state::StateFlags::ALL));
    // write() comes after whatever write_later() queued, so the stat below cannot run ahead of a
    // background write.
    ASSERT_TRUE(store.write(*store.capture_all(window_state::StateFlags::ALL)).ok());
    struct stat after{};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "unchanged contents are not written again";
    // Moves the fake window without raising an event. The next capture has to read the position
    // from the window itself.
    ops.windows["main"].position = {10, 20};
    store.write_later(*store.capture_all(window_state::StateFlags::ALL));
    ASSERT_TRUE(store.write(*store.capture_all(window_state::StateFlags::ALL)).ok());
    EXPECT_EQ(window_state::parse_states(*window_state::read_state_file(path))->at("main").x, 10);
}

// drain() is the promise that what was handed over is on disk: it also
// waits for the write that the thread has already taken from the queue.
TEST(StateWriter, DrainWaitsForTheWriteInProgress) {
    FakeDisk disk;
    std::promise<void> release;
    disk.release = release.get_future().share();
    auto started = disk.first_started.get_future();
    window_state::StateWriter writer([&](const std::string& c) { return disk.write(c); });
    writer.submit("taken");
    started.wait();  // the queue is empty again, the write not yet done
    auto drained = std::async(std::launch::async, [&] { writer.drain(); });
    EXPECT_EQ(drained.wait_for(100ms), std::future_status::timeout);
    release.set_value();
    drained.get();
    EXPECT_EQ(disk.written, std::vector<std::string>{"taken"});
}

}  // namespace
