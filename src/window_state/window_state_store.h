#pragma once
// The window-state store: the records in memory, how a window gets its
// record back, how window events keep records current, and the save.
//
// The store lock guards the map. While a restore runs, the move and resize
// reactions record nothing, so that the restore's own moves go unrecorded:
// a plain flag, as restores and reactions all run on the main thread (or, in
// tests, on one thread); page commands reach it by posting.

#include <memory>
#include <mutex>
#include <string>

#include "shell/window_ops.h"
#include "util/result.h"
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
    util::Result<void> write(const std::string& contents);

    WindowStateCache snapshot() const;

private:
    class Reactions;

    shell::WindowOps& ops_;
    const StoreSettings settings_;
    const std::optional<std::string> directory_;
    mutable std::mutex store_lock_;
    bool restoring_ = false;  // main thread only
    WindowStateCache states_;
};

}  // namespace window_state
