#pragma once
// The shell's "window" plug-in: the page commands that drive a window.

#include <functional>

#include "shell/bridge/plugin.h"
#include "shell/threads/worker_pool.h"
#include "shell/window/window_ops.h"

namespace shell {

class WindowCommands : public Plugin {
public:
    WindowCommands(WindowOps& ops, TaskRunner runner, std::string page_script);

    std::string name() const override { return "window"; }
    bool handles_command(std::string_view command) const override;
    void run_command(CommandInvocation invocation) override;
    std::string page_script() const override { return page_script_; }

private:
    WindowOps& ops_;
    TaskRunner runner_;
    std::string page_script_;
};

}  // namespace shell
