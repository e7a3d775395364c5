/*
 * Declares the GTK side of WindowOps. Callers name a window by its label and hold no pointer to
 * it, so a window may close between two calls. Reads return a value or an error, and changes
 * report only whether the main loop took them. Two private helpers, query() and change(), carry
 * most operations to the main thread.
 */
#pragma once
// WindowOps over GTK: each operation runs on the main thread, posted there
// when called from another thread.

#include <functional>
#include <vector>

#include "shell/window/gtk/window_registry.h"
#include "shell/window/window_ops.h"
#include "util/owned_source.h"

namespace shell {

// The closures it posts capture `this`, so the object must outlive those still queued in the main
// loop, or they must be dropped first by main_thread::stop().
class GtkWindowOps : public WindowOps {
public:
    // `close_window` runs the close sequence for a label (main thread).
    GtkWindowOps(WindowRegistry& registry, std::function<void(const std::string&)> close_window)
        : registry_(registry), close_window_(std::move(close_window)) {}

    // These two ask the registry directly and do not wait for the main loop.
    bool has_window(const std::string& label) override { return registry_.contains(label); }
    std::vector<std::string> window_labels() override { return registry_.labels(); }

    util::Result<InnerSize> inner_size(const std::string& label) override;
    util::Result<OuterPosition> outer_position(const std::string& label) override;
    util::Result<bool> is_maximized(const std::string& label) override;
    util::Result<bool> is_minimized(const std::string& label) override;
    util::Result<bool> is_visible(const std::string& label) override;
    util::Result<bool> is_decorated(const std::string& label) override;
    util::Result<bool> is_fullscreen(const std::string& label) override;
    util::Result<bool> is_page_fullscreen(const std::string& label) override;
    util::Result<std::vector<MonitorArea>> monitors() override;

    // Position and size are divided by the window's scale factor before they reach GTK, and the
    // remainder is lost.
    util::Result<void> set_outer_position(const std::string& label, OuterPosition) override;
    util::Result<void> set_inner_size(const std::string& label, InnerSize) override;
    util::Result<void> set_decorations(const std::string& label, bool on) override;
    util::Result<void> set_fullscreen(const std::string& label, bool on) override;
    util::Result<void> show(const std::string& label) override;
    util::Result<void> hide(const std::string& label) override;
    util::Result<void> maximize(const std::string& label) override;
    util::Result<void> unmaximize(const std::string& label) override;
    util::Result<void> minimize(const std::string& label) override;
    util::Result<void> unminimize(const std::string& label) override;
    util::Result<void> focus(const std::string& label) override;
    util::Result<void> start_move_drag(const std::string& label) override;
    util::Result<void> request_close(const std::string& label) override;
    util::Result<void> present(const std::string& label, const ActivationToken& token) override;
    bool positions_known() override;

    void subscribe(const std::string& label, std::shared_ptr<WindowEventListener> listener) override;

private:
    // Defined in the .cpp file, so it can be instantiated only there; being private, it is not
    // needed elsewhere.
    template <typename T>
    util::Result<T> query(const std::string& label, std::function<T(ShellWindow&)> read);
    util::Result<void> change(const std::string& label, std::function<void(ShellWindow&)> apply);

    // Held by reference: the registry must outlive this object.
    WindowRegistry& registry_;
    // Called without a check for empty, so the constructor must be given a callable function.
    std::function<void(const std::string&)> close_window_;
    // The idle steps of maximize() still to come (main thread): they use this
    // object, so they go with it.
    std::vector<util::OwnedSource> maximize_steps_;
};

}  // namespace shell
