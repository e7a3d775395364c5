#pragma once
// The window-state store: the records in memory, how a window gets its
// record back, how window events keep records current, and the save.
//
// The store lock guards the map. While a restore runs, the move and resize
// reactions record nothing, so that the restore's own moves go unrecorded:
// a plain flag, as restores and reactions all run on the main thread (or, in
// tests, on one thread); page commands reach it by posting.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "shell/window/window_ops.h"
#include "util/result.h"
#include "window_state/state_writer.h"
#include "window_state/window_state.h"

namespace window_state {

struct StoreSettings {
    std::string file_name = ".window-state.json";
    uint32_t flags = StateFlags::ALL;
};

class WindowStateStore {
public:
    // `directory`: where the file lives; nullopt without a home directory.
    WindowStateStore(shell::WindowOps& ops, StoreSettings settings,
                     std::optional<std::string> directory);

    const StoreSettings& settings() const { return settings_; }

    // Fills the map from the file; any error leaves it empty.
    void load_window_states();

    void track_window(const std::string& label);
    util::Result<void> restore_state(const std::string& label, uint32_t flags);
    util::Result<void> capture_window_state(const std::string& label, WindowState& record,
                                            uint32_t flags);
    util::Result<void> save_window_state(uint32_t flags);
    // The save in two halves, so that a page command can capture on the main
    // thread and write the file on a worker.
    util::Result<std::string> capture_all(uint32_t flags);
    // Writes after any queued write, and returns the result.
    util::Result<void> write(const std::string& contents);
    // Hands the contents to the writer's thread and returns at once.
    void write_later(std::string contents);

    // Main thread: called when a window event has changed something that is
    // saved (a record, or the window's maximised, minimised, fullscreen or
    // shown state), so that the owner can schedule a save.
    void on_change(std::function<void()> changed) { changed_ = std::move(changed); }

    WindowStateCache snapshot() const;

private:
    class Reactions;
    void changed();

    shell::WindowOps& ops_;
    const StoreSettings settings_;
    const std::optional<std::string> directory_;
    mutable std::mutex store_lock_;
    bool restoring_ = false;  // main thread only
    WindowStateCache states_;
    std::function<void()> changed_;  // main thread only
    // Last member: its thread ends, having written what was queued, before
    // anything it uses goes.
    StateWriter writer_;
};

}  // namespace window_state
