#include "window_state/window_state_plugin.h"

#include <utility>

#include "shell/app/app.h"
#include "shell/bridge/arguments.h"
#include "shell/threads/main_thread.h"
#include "window_state/state_file.h"

namespace window_state {

WindowStatePlugin::~WindowStatePlugin() = default;

void WindowStatePlugin::attach(shell::WindowOps& ops, std::optional<std::string> directory) {
    ops_ = &ops;
    store_ = std::make_unique<WindowStateStore>(ops, settings_, std::move(directory));
    store_->load_window_states();
    debounce_ = std::make_unique<SaveDebounce>(
        kSaveQuietPeriod, util::steady_clock(),
        [this](std::chrono::milliseconds delay) {
            timer_ = util::OwnedSource::timeout(delay, [this] {
                debounce_->fire();
                return false;
            });
        },
        [this] { save_in_background(); });
    store_->on_change([this] { debounce_->changed(); });
}

void WindowStatePlugin::save_in_background() {
    // The capture asks the windows, on this (the main) thread; the write,
    // which may block on a slow disk, happens on the writer's thread.
    auto contents = store_->capture_all(settings_.flags);
    if (contents) store_->write_later(std::move(contents).value());
}

void WindowStatePlugin::save_at_exit() {
    timer_.reset();
    // Failures stay silent: the records are lost with the process.
    auto contents = store_->capture_all(settings_.flags);
    if (contents) (void)store_->write(*contents);
}

util::Result<void> WindowStatePlugin::initialize(shell::App& app) {
    attach(app.window_ops(), state_directory(util::process_environment(), util::user_database_home(),
                                             app.config().identifier));
    return util::success();
}

void WindowStatePlugin::on_window_created(shell::App&, const std::string& label) {
    store_->track_window(label);
}

void WindowStatePlugin::on_exit(shell::App&) {
    // Also when the display is gone: the capture reads what the windows last
    // reported, and asks the display nothing.
    save_at_exit();
}

void WindowStatePlugin::on_session_ending(shell::App&) {
    // The session may end without a further word once the session manager
    // hears that we have saved: the file is on disk before this returns.
    // Nothing is left waiting for the quiet period.
    (void)debounce_->flush();
    auto contents = store_->capture_all(settings_.flags);
    if (contents) (void)store_->write(*contents);  // after what the writer has queued
}

bool WindowStatePlugin::handles_command(std::string_view command) const {
    return command == "filename" || command == "restore_state" || command == "save_window_state";
}

void WindowStatePlugin::run_command(shell::CommandInvocation invocation) {
    const std::string command = invocation.command;
    if (command == "filename") {
        invocation.resolve(settings_.file_name);
        return;
    }
    std::string label;
    if (command == "restore_state") {
        auto decoded = shell::required_string_argument(invocation.payload, "label", command);
        if (!decoded) return invocation.reject(decoded.error().description);
        label = *decoded;
    }
    auto decoded_flags = shell::optional_u32_argument(invocation.payload, "flags", command);
    if (!decoded_flags) return invocation.reject(decoded_flags.error().description);
    const uint32_t flags = decoded_flags->value_or(settings_.flags);
    if (!StateFlags::valid(flags))
        return invocation.reject("Invalid state flags bits: " + std::to_string(flags));

    if (command == "restore_state") {
        if (!ops_->has_window(label))
            return invocation.reject("Couldn't find window with label: " + label);
        // The restore runs on the main thread; this worker waits holding no lock.
        runner_([store = store_.get(), invocation = std::move(invocation), label, flags] {
            auto restored = shell::main_thread::query<bool>([&]() -> util::Result<bool> {
                auto r = store->restore_state(label, flags);
                if (!r) return r.error();
                return true;
            });
            if (restored) invocation.resolve(nullptr);
            else invocation.reject(restored.error().description);
        });
        return;
    }
    // save_window_state: capture on the main thread, write the file here.
    runner_([store = store_.get(), invocation = std::move(invocation), flags] {
        auto contents = shell::main_thread::query<std::string>([&] { return store->capture_all(flags); });
        if (!contents) return invocation.reject(contents.error().description);
        auto written = store->write(*contents);
        if (written) invocation.resolve(nullptr);
        else invocation.reject(written.error().description);
    });
}

}  // namespace window_state
