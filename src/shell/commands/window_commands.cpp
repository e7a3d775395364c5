/*
 * Runs the page commands that act on a window. A request passes handles_command() first;
 * run_command() then settles which window is meant, rejects bad arguments and unknown windows at
 * once, and hands the rest to the task runner. The task calls the window operations and answers
 * through the invocation it carries, with null, a boolean or a "runtime error: " text.
 */
#include "shell/commands/window_commands.h"

#include <memory>

#include "config/permission_catalogue.h"
#include "shell/bridge/arguments.h"

namespace shell {
namespace {

std::string runtime_error(const util::Error& error) { return "runtime error: " + error.description; }

void answer_null(const CommandInvocation& invocation, const util::Result<void>& result) {
    if (result)
        invocation.resolve(nullptr);
    else
        invocation.reject(runtime_error(result.error()));
}

}  // namespace

WindowCommands::WindowCommands(WindowOps& ops, TaskRunner runner, std::string page_script)
    : ops_(ops), runner_(std::move(runner)), page_script_(std::move(page_script)) {}

// The commands that the service's pages are granted; the policy refuses the
// others before they would reach a plug-in.
bool WindowCommands::handles_command(std::string_view command) const {
    return config::is_granted_window_command(command);
}

void WindowCommands::run_command(CommandInvocation invocation) {
    auto label = optional_string_argument(invocation.payload, "label", invocation.command);
    if (!label) {
        invocation.reject(label.error().description);
        return;
    }
    // An absent label and an empty one both mean the window that sent the request: a call from
    // "main" with label "" targets "main".
    std::string target = label->value_or("");
    if (target.empty()) target = invocation.window_label;
    if (!ops_.has_window(target)) {
        invocation.reject("window not found");
        return;
    }
    // The task holds the window operations by reference and nothing of this object, so they must
    // outlive each queued task. The invocation moves in with its responder, which is why nothing
    // after this call may use it.
    runner_([&ops = ops_, invocation = std::move(invocation), target = std::move(target)] {
        const std::string& command = invocation.command;
        if (command == "close") {
            answer_null(invocation, ops.request_close(target));
        } else if (command == "hide") {
            answer_null(invocation, ops.hide(target));
        } else if (command == "minimize") {
            answer_null(invocation, ops.minimize(target));
        } else if (command == "start_dragging") {
            answer_null(invocation, ops.start_move_drag(target));
        } else if (command == "is_maximized") {
            auto maximized = ops.is_maximized(target);
            if (maximized)
                invocation.resolve(*maximized);
            else
                invocation.reject(runtime_error(maximized.error()));
        } else if (command == "toggle_maximize") {
            // Reads the state first and applies the opposite; if the read fails, the window is
            // left as it is. The page gets null, not the new state.
            auto maximized = ops.is_maximized(target);
            if (!maximized) {
                invocation.reject(runtime_error(maximized.error()));
                return;
            }
            answer_null(invocation, *maximized ? ops.unmaximize(target) : ops.maximize(target));
        }
    });
}

}  // namespace shell
