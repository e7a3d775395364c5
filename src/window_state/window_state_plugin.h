#pragma once
// The "window-state" plug-in: remembers each window's geometry and state
// across runs, and offers the store's three page commands.

#include <memory>
#include <string>

#include "shell/commands/window_commands.h"
#include "shell/plugin.h"
#include "window_state/window_state_store.h"

namespace window_state {

class WindowStatePlugin : public shell::Plugin {
public:
    explicit WindowStatePlugin(StoreSettings settings, shell::TaskRunner runner = shell::worker_runner())
        : settings_(std::move(settings)), runner_(std::move(runner)) {}

    std::string name() const override { return "window-state"; }
    util::Result<void> initialize(shell::App& app) override;
    void on_window_created(shell::App& app, const std::string& label) override;
    void on_exit(shell::App& app) override;

    bool handles_command(std::string_view command) const override;
    void run_command(shell::CommandInvocation invocation) override;

    // For tests: a store over given window operations and directory.
    void attach(shell::WindowOps& ops, std::optional<std::string> directory);
    WindowStateStore* store() { return store_.get(); }

private:
    StoreSettings settings_;
    shell::TaskRunner runner_;
    shell::WindowOps* ops_ = nullptr;
    std::unique_ptr<WindowStateStore> store_;
};

}  // namespace window_state
