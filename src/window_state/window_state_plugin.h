#pragma once
// The "window-state" plug-in: remembers each window's geometry and state
// across runs, and offers the store's three page commands.

#include <chrono>
#include <memory>
#include <string>

#include "shell/bridge/plugin.h"
#include "shell/threads/worker_pool.h"
#include "util/owned_source.h"
#include "window_state/save_debounce.h"
#include "window_state/window_state_store.h"

namespace window_state {

// How long the window must stay still before a change is written: a drag
// that pauses for less is one change, and a kill or a crash loses at most
// this much, plus the time the write takes, of what the user did.
inline constexpr std::chrono::milliseconds kSaveQuietPeriod{1000};

class WindowStatePlugin : public shell::Plugin {
public:
    explicit WindowStatePlugin(StoreSettings settings, shell::TaskRunner runner = shell::worker_runner())
        : settings_(std::move(settings)), runner_(std::move(runner)) {}
    ~WindowStatePlugin() override;

    std::string name() const override { return "window-state"; }
    util::Result<void> initialize(shell::App& app) override;
    void on_window_created(shell::App& app, const std::string& label) override;
    void on_exit(shell::App& app) override;
    void on_session_ending(shell::App& app) override;

    bool handles_command(std::string_view command) const override;
    void run_command(shell::CommandInvocation invocation) override;

    // For tests: a store over given window operations and directory.
    void attach(shell::WindowOps& ops, std::optional<std::string> directory);
    WindowStateStore* store() { return store_.get(); }
    // Main thread: the final save, as at the end of the run.
    void save_at_exit();

private:
    // Main thread: captures the windows and hands the file's contents to the
    // writer's thread.
    void save_in_background();

    StoreSettings settings_;
    shell::TaskRunner runner_;
    shell::WindowOps* ops_ = nullptr;
    std::unique_ptr<WindowStateStore> store_;
    std::unique_ptr<SaveDebounce> debounce_;
    util::OwnedSource timer_;  // the debounce's wait; last, so it goes first
};

}  // namespace window_state
