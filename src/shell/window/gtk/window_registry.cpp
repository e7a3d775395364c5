/*
 * Keeps windows in a map keyed by label and mirrors the labels in a second, mutex-guarded set.
 * Lookups that return a window read the map without a lock, so they stay on the main thread, while
 * contains and labels read only the set. Insert and remove update the set first, then the map.
 */
#include "shell/window/gtk/window_registry.h"

namespace shell {

ShellWindow::ShellWindow() = default;

ShellWindow::~ShellWindow() {
    // Handlers go before the widgets: destroying the window emits signals that would otherwise
    // reach a half-destroyed ShellWindow.
    if (webview) g_signal_handlers_disconnect_by_data(webview, this);
    if (window) {
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(GTK_WIDGET(window));
    }
}

int ShellWindow::scale() const {
    return window ? gtk_widget_get_scale_factor(GTK_WIDGET(window)) : 1;
}

ShellWindow* WindowRegistry::find(const std::string& label) const {
    auto found = windows_.find(label);
    return found == windows_.end() ? nullptr : found->second.get();
}

ShellWindow* WindowRegistry::find_by_webview(WebKitWebView* webview) const {
    for (const auto& [label, window] : windows_)
        if (window->webview == webview) return window.get();
    return nullptr;
}

void WindowRegistry::insert(std::unique_ptr<ShellWindow> window) {
    {
        std::lock_guard lock(labels_mutex_);
        labels_.insert(window->label);
    }
    // A copy, because the key is moved into the map while the window keeps its own label. If the
    // label is already present, emplace keeps the old window and the new one is destroyed.
    std::string label = window->label;
    windows_.emplace(std::move(label), std::move(window));
}

std::unique_ptr<ShellWindow> WindowRegistry::remove(const std::string& label) {
    {
        std::lock_guard lock(labels_mutex_);
        labels_.erase(label);
    }
    auto found = windows_.find(label);
    if (found == windows_.end()) return nullptr;
    // Moved out before the erase, so the caller decides when the window is destroyed.
    auto window = std::move(found->second);
    windows_.erase(found);
    return window;
}

bool WindowRegistry::contains(const std::string& label) const {
    std::lock_guard lock(labels_mutex_);
    return labels_.count(label) > 0;
}

std::vector<std::string> WindowRegistry::labels() const {
    std::lock_guard lock(labels_mutex_);
    return {labels_.begin(), labels_.end()};
}

}  // namespace shell
