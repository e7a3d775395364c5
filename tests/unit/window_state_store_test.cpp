#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fake_window_ops.h"
#include "self_trylock.h"
#include "shell/threads/main_thread.h"
#include "window_state/state_file.h"
#include "window_state/window_state_plugin.h"
#include "window_state/window_state_store.h"

namespace {

using testing_support::FakeWindowOps;
using window_state::StateFlags;
using window_state::WindowState;
using window_state::WindowStateStore;

// Googletest builds a new fixture for each test, so directory and fake start fresh. Within one
// test they are shared, so tests that loop over cases clear the call log themselves. Stores are
// locals of the test bodies and are therefore destroyed before ops and root.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        shell::main_thread::start();
        // Only the change during this test counts, so the starting value is kept as the baseline
        // for TearDown.
        self_trylocks_before = testing_support::self_trylocks();
        // mkdtemp writes the final name into its argument, so this has to be a writable array.
        // root takes a copy before the array goes out of scope.
        char pattern[] = "/tmp/store-test.XXXXXX";
        root = mkdtemp(pattern);
        // Indexing is enough to insert a default window: 1280x820 at 320,130, as later
        // expectations show.
        ops.windows["main"];
    }
    void TearDown() override {
        std::filesystem::remove_all(root);
        // No lock is tested by the thread that holds it.
        EXPECT_EQ(testing_support::self_trylocks(), self_trylocks_before);
    }

    // Returns a store that has already loaded its records, ready for track_window. An empty cache
    // writes nothing, so a file left by an earlier call in the same test stays in root and would
    // be loaded.
    std::unique_ptr<WindowStateStore> store_with(const window_state::WindowStateCache& saved) {
        if (!saved.empty()) {
            // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
            // has to return a store.
            EXPECT_TRUE(window_state::write_state_file(root, ".window-state.json",
                                                       window_state::serialize_states(saved)).ok());
        }
        auto store = std::make_unique<WindowStateStore>(ops, window_state::StoreSettings{}, root);
        store->load_window_states();
        return store;
    }
    // Drops the calls that only read, so expectations list changes alone, in the order they were
    // made. For instance "monitors" goes and "move main 100,50" stays.
    std::vector<std::string> calls_after_queries() {
        std::vector<std::string> changes;
        for (const auto& call : ops.calls)
            if (!call.starts_with("is_") && !call.starts_with("inner_size") &&
                !call.starts_with("outer_position") && call != "monitors")
                changes.push_back(call);
        return changes;
    }

    std::string root;
    FakeWindowOps ops;
    int self_trylocks_before = 0;
};

// The initialiser order is width, height, x, y, prev_x, prev_y, then maximized, visible,
// decorations and fullscreen. A false maximized flag makes no call, while false decorations and
// fullscreen are switched off explicitly. A visible record ends with show and focus.
TEST_F(Store, RestoresASavedRecordInOrder) {
    auto store = store_with({{"main", WindowState{1000, 700, 100, 50, 10, 20, false, true, false, false}}});
    store->track_window("main");
    EXPECT_EQ(calls_after_queries(),
              (std::vector<std::string>{"decorations main off", "move main 100,50",
                                        "resize main 1000x700", "fullscreen main off", "show main",
                                        "focus main"}));
}

// The move uses prev 100,50 instead of the saved 0,0, and comes before maximize, so that the
// window has a normal rectangle to return to. The record is not visible, so neither show nor focus
// is expected.
TEST_F(Store, MaximisedRecordMovesToThePreviousPosition) {
    auto store = store_with({{"main", WindowState{1000, 700, 0, 0, 100, 50, true, false, true, true}}});
    store->track_window("main");
    EXPECT_EQ(calls_after_queries(),
              (std::vector<std::string>{"decorations main on", "move main 100,50",
                                        "resize main 1000x700", "maximize main", "fullscreen main on"}));
}

// Whatever the file says, the window system is asked for sizes it accepts,
// and a maximised window's restore position must be on a monitor too.
TEST_F(Store, OddRecordsRestoreWithinWhatTheWindowSystemTakes) {
    ops.monitor_list = {{0, 0, 1920, 1080}};
    // Sizes are limited at both ends: 0x0 is raised to 1x1, and 4000000000x100000 is lowered to
    // 32767x32767. In the last case x,y is 0,0, which is on the monitor, so leaving out the move
    // shows that the test looks at prev_x and prev_y.
    struct Case {
        WindowState saved;
        std::vector<std::string> changes;
    } cases[] = {
        {WindowState{0, 0, 10, 20, 10, 20, false, false, true, false},
         {"decorations main on", "move main 10,20", "resize main 1x1", "fullscreen main off"}},
        {WindowState{4000000000u, 100000, 10, 20, 10, 20, false, false, true, false},
         {"decorations main on", "move main 10,20", "resize main 32767x32767",
          "fullscreen main off"}},
        // Maximised on the monitor, but restored to a rectangle far off it: not moved.
        {WindowState{800, 600, 0, 0, 90000, 90000, true, false, true, false},
         {"decorations main on", "resize main 800x600", "maximize main", "fullscreen main off"}},
    };
    for (const auto& c : cases) {
        // Calls of the previous case would otherwise show up in this case's list. The file needs
        // no such step, since store_with writes it anew.
        ops.calls.clear();
        auto store = store_with({{"main", c.saved}});
        store->track_window("main");
        EXPECT_EQ(calls_after_queries(), c.changes);
    }
}

TEST_F(Store, CornerTestUsesHalfOpenMonitorBoundsAndWrappingSums) {
    ops.monitor_list = {{0, 0, 1920, 1080}};
    struct Case {
        int32_t x, y;
        uint32_t w, h;
        bool moved;
    } cases[] = {
        {-1000, 100, 1000, 500, true},   // right edge equals the monitor's left edge
        {-1001, 100, 1000, 500, false},
        {100, -500, 300, 500, true},     // bottom edge equals the monitor's top edge
        {1920, 0, 100, 100, false},      // x == mx + mw is outside
        {0, 1080, 100, 100, false},      // y == my + mh is outside
        {1919, 1079, 100, 100, true},
        {5000, 5000, 10, 10, false},
        // 2147483000 + 1000 wraps to a negative x; the wrapped corner lands on no monitor.
        {2147483000, 0, 1000, 100, false},
        // The wrapped corner lands on the monitor: -2147483648 + ... = 500.
        {2147483647, 10, 2147484149u, 10, true},
    };
    for (const auto& c : cases) {
        ops.calls.clear();
        auto store = store_with({{"main", WindowState{c.w, c.h, c.x, c.y, 0, 0, false, false, false, false}}});
        store->track_window("main");
        const std::string move = "move main " + std::to_string(c.x) + "," + std::to_string(c.y);
        const auto calls = calls_after_queries();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), move), c.moved ? 1 : 0)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST_F(Store, WithoutARecordTheWindowsStateBecomesTheRecord) {
    ops.windows["main"].position = {320, 130};
    // The case without a file has to come first, because the second one leaves a file in root. An
    // all-default record counts as no record: its zero size is not restored, and the window's own
    // size and position are taken instead.
    for (auto saved : {window_state::WindowStateCache{},
                       window_state::WindowStateCache{{"main", WindowState{}}}}) {
        ops.calls.clear();
        auto store = store_with(saved);
        store->track_window("main");
        EXPECT_EQ(store->snapshot().at("main"),
                  (WindowState{1280, 820, 320, 130, 0, 0, false, true, false, false}));
        EXPECT_EQ(calls_after_queries(), (std::vector<std::string>{"show main", "focus main"}));
    }
}

TEST_F(Store, FirstFailingOperationEndsTheRestoreAndTrackStillAddsAnEntry) {
    auto store = store_with({});
    ops.fail_from_call = 2;  // inner_size succeeds, outer_position fails
    store->track_window("main");
    // The size had been read before the failure, yet the entry is all defaults: a half-read state
    // is not kept.
    EXPECT_EQ(store->snapshot().at("main"), WindowState{});
    // The listener is attached despite the failure, so later events can still reach the store.
    EXPECT_EQ(ops.windows["main"].listeners.size(), 1u);
}

TEST_F(Store, ReactionsRecordMovesAndResizes) {
    auto store = store_with({});
    store->track_window("main");
    // The store put this listener on the window in track_window, so calling it stands for events
    // from the window system.
    auto& listener = *ops.windows["main"].listeners.at(0);
    listener.on_moved({400, 300});
    listener.on_resized({0, 0});  // a resize event's zero is taken as it comes
    auto record = store->snapshot().at("main");
    // A move shifts the old position into prev: 320,130, taken over when tracking began, makes
    // room for 400,300.
    EXPECT_EQ((std::array{record.x, record.y, record.prev_x, record.prev_y}),
              (std::array{400, 300, 320, 130}));
    EXPECT_EQ(record.width, 0u);
    // The fake's flag decides how the next events are treated. While maximised a resize is
    // dropped, so the width stays 0 and does not become 1920.
    ops.windows["main"].maximized = true;
    listener.on_resized({1920, 1080});
    listener.on_moved({0, 0});  // moves are recorded while maximised
    record = store->snapshot().at("main");
    EXPECT_EQ(record.width, 0u);
    // The move to 0,0 pushed 400 into prev_x, which is how the position before maximising is kept
    // for the next restore.
    EXPECT_EQ((std::array{record.x, record.prev_x}), (std::array{0, 400}));
    // Moves of a minimised window are dropped, so x stays 0 and does not become 9.
    ops.windows["main"].minimized = true;
    listener.on_moved({9, 9});
    EXPECT_EQ(store->snapshot().at("main").x, 0);
}

TEST_F(Store, CloseCaptureKeepsSizeWhenMaximisedOrZero) {
    auto store = store_with({{"main", WindowState{1000, 700, 100, 50, 0, 0, false, true, false, false}}});
    store->track_window("main");
    auto& listener = *ops.windows["main"].listeners.at(0);
    // The fake now reports a window filling a screen. The close request must record the flag but
    // keep 1000x700 and x 100, or the normal rectangle would be lost.
    ops.windows["main"].maximized = true;
    ops.windows["main"].size = {1920, 1080};
    ops.windows["main"].position = {0, 0};
    listener.on_close_requested();
    auto record = store->snapshot().at("main");
    EXPECT_TRUE(record.maximized);
    EXPECT_EQ((std::array{record.width, record.height}), (std::array{1000u, 700u}));
    EXPECT_EQ(record.x, 100);
    ops.windows["main"].maximized = false;
    // One zero side is enough to test the guard: width stays 1000. The window is no longer
    // maximised, so this time its position is taken and x becomes 0.
    ops.windows["main"].size = {0, 500};
    listener.on_close_requested();
    record = store->snapshot().at("main");
    EXPECT_EQ(record.width, 1000u);
    EXPECT_EQ(record.x, 0);
}

TEST_F(Store, PositionsAreKeptWhereTheWindowSystemHidesThem) {
    // On Wayland a window reports 0,0 wherever it is; sizes and states are saved as anywhere.
    struct Case {
        bool positions_known;
        // With known positions the move to 0,0 shifts 100,50 into prev, and the close request at
        // the same place does not shift again. With hidden positions all four saved numbers
        // survive.
        std::array<int32_t, 4> saved_position;  // x, y, prev_x, prev_y in the file
    } cases[] = {{true, {0, 0, 100, 50}}, {false, {100, 50, 7, 8}}};
    for (const auto& c : cases) {
        // Removes the previous case's window with its listeners, so at(0) below is the listener of
        // this case's store.
        ops.windows.clear();
        ops.positions = c.positions_known;
        auto store = store_with({{"main", WindowState{1000, 700, 100, 50, 7, 8, false, true, false, false}}});
        store->track_window("main");
        ops.windows["main"].position = {0, 0};
        auto& listener = *ops.windows["main"].listeners.at(0);
        listener.on_moved({0, 0});
        listener.on_resized({1100, 750});
        // The close request reads the size from the window, not from the last event, so the fake
        // has to agree with the resize just reported.
        ops.windows["main"].size = {1100, 750};
        listener.on_close_requested();
        ASSERT_TRUE(store->save_window_state(StateFlags::ALL).ok());
        auto reread = window_state::parse_states(
            *window_state::read_state_file(root + "/.window-state.json"));
        const WindowState record = reread->at("main");
        EXPECT_EQ((std::array{record.x, record.y, record.prev_x, record.prev_y}), c.saved_position)
            << c.positions_known;
        EXPECT_EQ((std::array{record.width, record.height}), (std::array{1100u, 750u}));
        EXPECT_TRUE(record.visible);
    }
}

TEST_F(Store, SaveWritesEveryEntryAndKeepsUnknownLabels) {
    auto store = store_with({{"gone", WindowState{1, 2, 3, 4, 5, 6, true, false, true, false}}});
    store->track_window("main");
    ASSERT_TRUE(store->save_window_state(StateFlags::ALL).ok());
    auto read = window_state::parse_states(*window_state::read_state_file(root + "/.window-state.json"));
    ASSERT_TRUE(read.ok());
    // The two entries are "gone", which has no window in this run, and "main", added by
    // track_window.
    EXPECT_EQ(read->size(), 2u);
    EXPECT_EQ(read->at("gone"), (WindowState{1, 2, 3, 4, 5, 6, true, false, true, false}));

    // With the fake failing, the save must report the fake's own description to its caller.
    ops.failure = shell::kReceiveFailed;
    auto failed = store->save_window_state(StateFlags::ALL);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description, shell::kReceiveFailed);

    WindowStateStore homeless(ops, {}, std::nullopt);
    EXPECT_FALSE(homeless.save_window_state(StateFlags::ALL).ok());
}

TEST_F(Store, RestoreSilencesItsOwnMovesAndResizes) {
    auto store = store_with({{"main", WindowState{1000, 700, 100, 50, 0, 0, false, true, false, false}}});
    store->track_window("main");
    auto listener = ops.windows["main"].listeners.at(0);
    // The window system reports the restore's own move and resize while it runs.
    ops.on_call = [&](const std::string& call) {
        if (call.starts_with("move")) listener->on_moved({1, 1});
        if (call.starts_with("resize")) listener->on_resized({2, 2});
    };
    ASSERT_TRUE(store->restore_state("main", StateFlags::ALL).ok());
    // The handler refers to a local of this test while ops belongs to the fixture, so it is
    // removed before the local goes.
    ops.on_call = nullptr;
    auto record = store->snapshot().at("main");
    EXPECT_EQ((std::array{record.x, record.y}), (std::array{100, 50}));
    EXPECT_EQ(record.width, 1000u);
    // Outside a restore the same events are recorded.
    listener->on_moved({1, 1});
    // Silencing must end with the restore, or later moves by the user would be lost.
    EXPECT_EQ(store->snapshot().at("main").x, 1);
}

// A page's fullscreen: no event while it shows, no capture at the close and
// no save records it; the record keeps the window's state from before it.
TEST_F(Store, APagesFullscreenLeavesTheRecordAsItWas) {
    const WindowState before{1000, 700, 100, 50, 100, 50, false, true, false, false};
    auto store = store_with({{"main", before}});
    store->track_window("main");
    auto& listener = *ops.windows["main"].listeners.at(0);
    auto& window = ops.windows["main"];
    window.page_fullscreen = true;  // asked for; the window system follows
    window.fullscreen = true;
    listener.on_state_changed();
    window.size = {1920, 1080};
    window.position = {0, 0};
    listener.on_resized({1920, 1080});
    listener.on_moved({0, 0});
    listener.on_close_requested();
    EXPECT_EQ(store->snapshot().at("main"), before);
    ASSERT_TRUE(store->save_window_state(StateFlags::ALL).ok());
    auto reread = window_state::parse_states(*window_state::read_state_file(root + "/.window-state.json"));
    EXPECT_EQ(reread->at("main"), before);
}

// The user's fullscreen is saved, with the size and place from before it.
// When the user leaves it and a page's follows, the record says the window
// is not fullscreen even before any save has captured it.
TEST_F(Store, TheUsersFullscreenIsSavedWithTheNormalGeometry) {
    auto store = store_with({{"main", WindowState{1000, 700, 100, 50, 100, 50, false, true, false, false}}});
    store->track_window("main");
    auto& listener = *ops.windows["main"].listeners.at(0);
    auto& window = ops.windows["main"];
    window.fullscreen = true;
    listener.on_state_changed();
    window.size = {1920, 1080};
    window.position = {0, 0};
    listener.on_resized({1920, 1080});
    listener.on_moved({0, 0});
    listener.on_close_requested();
    EXPECT_EQ(store->snapshot().at("main"),
              (WindowState{1000, 700, 100, 50, 100, 50, false, true, false, true}));

    window.fullscreen = false;
    listener.on_state_changed();
    window.fullscreen = window.page_fullscreen = true;
    listener.on_state_changed();
    listener.on_close_requested();
    EXPECT_FALSE(store->snapshot().at("main").fullscreen);
}

// A file saved fullscreen with the screen's size (as a page's fullscreen
// once left it) restores fullscreen over the window the shell made, whose
// size and place become the record's: leaving fullscreen gives that window.
TEST_F(Store, AScreenSizedFullscreenRecordKeepsTheShellsWindow) {
    ops.windows["main"].size = {1280, 820};
    ops.windows["main"].position = {320, 130};
    auto store = store_with({{"main", WindowState{1920, 1080, 0, 0, 0, 0, false, true, false, true}}});
    store->track_window("main");
    EXPECT_EQ(calls_after_queries(),
              (std::vector<std::string>{"decorations main off", "fullscreen main on", "show main",
                                        "focus main"}));
    EXPECT_EQ(store->snapshot().at("main"),
              (WindowState{1280, 820, 320, 130, 320, 130, false, true, false, true}));
}

class PageCommands : public Store {
protected:
    struct Outcome {
        bool answered = false;
        shell::Answer answer;
    };
    // Sends one command as a page would and returns its answer. The outcome is shared with the
    // callback, so a late answer would still have somewhere to go. Reading it straight away works
    // because the plugin under test runs its jobs inline.
    Outcome run(window_state::WindowStatePlugin& plugin, const std::string& command, shell::Json args) {
        auto outcome = std::make_shared<Outcome>();
        auto responder = std::make_shared<shell::Responder>([outcome](shell::Answer a) {
            outcome->answered = true;
            outcome->answer = std::move(a);
        });
        plugin.run_command(shell::CommandInvocation{"plugin:window-state|" + command, command,
                                                    std::move(args), "main", "main", responder});
        responder.reset();
        return *outcome;
    }
};

TEST_F(PageCommands, FlagsAndLabels) {
    // The runner executes each job at once on the calling thread, so an answer is there when
    // run_command returns.
    window_state::WindowStatePlugin plugin({}, [](std::function<void()> job) { job(); });
    plugin.attach(ops, root);
    plugin.store()->track_window("main");
    auto text = [](const Outcome& o) { return o.answer.value.get<std::string>(); };

    EXPECT_EQ(run(plugin, "filename", {}).answer.value, shell::Json(".window-state.json"));
    // 64 is a whole number but not a known flag, so it gets past argument decoding and is refused
    // afterwards. The check comes before any writing, hence no file yet.
    EXPECT_EQ(text(run(plugin, "save_window_state", {{"flags", 64}})), "Invalid state flags bits: 64");
    EXPECT_FALSE(std::filesystem::exists(root + "/.window-state.json"));
    // Zero flags are valid, and the file is still written.
    EXPECT_TRUE(run(plugin, "save_window_state", {{"flags", 0}}).answer.ok);
    EXPECT_TRUE(std::filesystem::exists(root + "/.window-state.json"));
    EXPECT_TRUE(run(plugin, "save_window_state", {{"flags", nullptr}}).answer.ok);
    // Negative and fractional numbers already fail while the argument is decoded, and so get
    // another message than 64.
    EXPECT_TRUE(text(run(plugin, "save_window_state", {{"flags", -1}})).starts_with(
        "invalid args `flags` for command `save_window_state`: "));
    EXPECT_TRUE(text(run(plugin, "save_window_state", {{"flags", 1.5}})).starts_with("invalid args `flags`"));

    EXPECT_EQ(text(run(plugin, "restore_state", {{"label", "nope"}})),
              "Couldn't find window with label: nope");
    // Both arguments are wrong here, and the answer shows that flags are checked before the label
    // is looked up.
    EXPECT_EQ(text(run(plugin, "restore_state", {{"label", "nope"}, {"flags", 64}})),
              "Invalid state flags bits: 64");
    EXPECT_EQ(text(run(plugin, "restore_state", shell::Json::object())),
              "invalid args `label` for command `restore_state`: command restore_state missing "
              "required key label");
    ops.calls.clear();
    // Flag 1 selects the size alone, so the restore makes one change. The size is the one taken
    // from the window when it was tracked.
    EXPECT_TRUE(run(plugin, "restore_state", {{"label", "main"}, {"flags", 1}}).answer.ok);
    EXPECT_EQ(calls_after_queries(), std::vector<std::string>{"resize main 1280x820"});
}

// The page's three commands of the window-state plug-in are its own; no other.
TEST(WindowStatePluginCommands, TakesItsThreeCommandsOnly) {
    const window_state::WindowStatePlugin plugin(window_state::StoreSettings{});
    const struct {
        const char* command;
        bool handled;
    } cases[] = {
        {"filename", true},      {"restore_state", true}, {"save_window_state", true},
        {"close", false},        {"", false},             {"Filename", false},
        {"save_window_state ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(plugin.handles_command(c.command), c.handled) << c.command;
}

// A capture in the normal state takes the window's size, unless a side is 0
// (a window not yet mapped): then the record keeps what it had.
TEST_F(Store, CloseCaptureTakesANewSizeOnlyWithBothSides) {
    const struct {
        shell::InnerSize now;
        uint32_t width, height;
    } cases[] = {
        {{1100, 750}, 1100, 750},
        {{500, 0}, 1000, 700},
        {{0, 500}, 1000, 700},
    };
    for (const auto& c : cases) {
        ops.windows["main"].listeners.clear();
        ops.windows["main"].size = {1000, 700};
        auto store = store_with({{"main", WindowState{1000, 700, 100, 50, 0, 0, false, true, false, false}}});
        store->track_window("main");
        ops.windows["main"].size = c.now;
        ops.windows["main"].listeners.at(0)->on_close_requested();
        const auto record = store->snapshot().at("main");
        EXPECT_EQ((std::array{record.width, record.height}), (std::array{c.width, c.height}))
            << c.now.width << "x" << c.now.height;
    }
}

// A restore that cannot give the window the focus says so, with a saved
// record and without one.
TEST_F(Store, ARestoreWhoseFocusFailsFails) {
    for (auto saved : {window_state::WindowStateCache{},
                       window_state::WindowStateCache{
                           {"main", WindowState{1000, 700, 100, 50, 0, 0, false, true, false, false}}}}) {
        auto store = store_with(saved);
        ops.failure.clear();
        ops.on_call = [&](const std::string& call) {
            if (call.starts_with("focus")) ops.failure = "focus refused";
        };
        EXPECT_FALSE(store->restore_state("main", window_state::StateFlags::ALL).ok()) << saved.size();
        ops.on_call = nullptr;
        ops.failure.clear();
        EXPECT_TRUE(store->restore_state("main", window_state::StateFlags::ALL).ok()) << saved.size();
    }
}

// Without a record, only the aspects asked for are read from the window.
TEST_F(Store, WithoutARecordOnlyTheAspectsAskedForAreTaken) {
    const WindowState fresh{};
    ops.windows["main"].maximized = !fresh.maximized;
    ops.windows["main"].fullscreen = !fresh.fullscreen;
    ops.windows["main"].decorated = !fresh.decorated;
    ops.windows["main"].visible = !fresh.visible;
    auto store = store_with({});
    ASSERT_TRUE(store->restore_state("main", window_state::StateFlags::VISIBLE).ok());
    const auto record = store->snapshot().at("main");
    EXPECT_EQ(record.maximized, fresh.maximized);
    EXPECT_EQ(record.fullscreen, fresh.fullscreen);
    EXPECT_EQ(record.decorated, fresh.decorated);
    EXPECT_EQ(record.visible, !fresh.visible);
    for (const auto& call : ops.calls) EXPECT_FALSE(call.starts_with("is_maximized")) << call;
}

}  // namespace

namespace {

// A page that asks for fullscreen while the user's fullscreen is on changes
// nothing the user chose: the record stays fullscreen.
TEST_F(Store, APagesFullscreenOverTheUsersKeepsTheUsers) {
    auto store = store_with({{"main", WindowState{1000, 700, 100, 50, 100, 50, false, true, false, false}}});
    store->track_window("main");
    auto& listener = *ops.windows["main"].listeners.at(0);
    auto& window = ops.windows["main"];
    window.fullscreen = true;
    listener.on_state_changed();
    ASSERT_TRUE(store->snapshot().at("main").fullscreen);
    window.page_fullscreen = true;
    listener.on_state_changed();
    EXPECT_TRUE(store->snapshot().at("main").fullscreen);
}

// Only the aspects asked for are saved: a save of the geometry alone leaves
// the record's fullscreen as it was, whatever the window shows.
TEST_F(Store, ASaveWithoutTheFullscreenAspectKeepsTheRecordsFullscreen) {
    auto store = store_with({{"main", WindowState{1000, 700, 100, 50, 100, 50, false, true, false, false}}});
    store->track_window("main");
    ops.windows["main"].fullscreen = true;
    ASSERT_TRUE(store->save_window_state(StateFlags::SIZE | StateFlags::POSITION).ok());
    EXPECT_FALSE(store->snapshot().at("main").fullscreen);
}

// A restore of neither size nor position leaves a screen-sized fullscreen
// record's geometry alone, and asks for no monitors.
TEST_F(Store, ARestoreWithoutGeometryKeepsAFullscreenRecordsGeometry) {
    ops.windows["main"].size = {1280, 820};
    ops.windows["main"].position = {320, 130};
    const WindowState saved{1920, 1080, 0, 0, 0, 0, false, true, false, true};
    auto store = store_with({{"main", saved}});
    ASSERT_TRUE(store->restore_state("main", StateFlags::FULLSCREEN | StateFlags::DECORATIONS).ok());
    EXPECT_EQ(store->snapshot().at("main"), saved);
    EXPECT_EQ(std::count(ops.calls.begin(), ops.calls.end(), "monitors"), 0);
}

}  // namespace
