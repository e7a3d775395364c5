/*
 * Stands in for the real windows in tests: a table of plain structs takes the place of the
 * display. Queries and changes first go through check, which calls the hook, logs the operation
 * and decides on an injected failure; only then is the table read or changed. Tests set up the
 * public fields beforehand and read the log and the table afterwards. Looking up labels,
 * subscribing and positions_known bypass check, so they are neither logged nor made to fail.
 */
#pragma once
// A WindowOps that records what it was asked and answers from a table.

#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "shell/threads/main_thread.h"
#include "shell/window/window_ops.h"

namespace testing_support {

// The flags are independent of each other and of the size: maximizing sets only its own flag and
// leaves size and position as they were.
struct FakeWindow {
    shell::InnerSize size{1280, 820};
    shell::OuterPosition position{320, 130};
    bool maximized = false, minimized = false, visible = true, decorated = false,
         fullscreen = false, page_fullscreen = false;
    // Shared ownership keeps a listener alive as long as its table entry. The fake calls none of
    // them itself; a test that wants an event takes them from here.
    std::vector<std::shared_ptr<shell::WindowEventListener>> listeners;
};

class FakeWindowOps : public shell::WindowOps {
public:
    std::map<std::string, FakeWindow> windows;
    std::vector<shell::MonitorArea> monitor_list{{0, 0, 1920, 1080}};
    // One line per checked operation, in order, failed ones included.
    std::vector<std::string> calls;
    // When set, every operation fails with this description.
    std::string failure;
    // Fail from the Nth operation on (0 = never).
    int fail_from_call = 0;
    // False to act as a Wayland session, where positions are unknown.
    bool positions = true;
    // Called with every operation, outside the fake's lock.
    std::function<void(const std::string&)> on_call;

    bool has_window(const std::string& label) override { return windows.count(label) > 0; }
    // Sorted by label, since the map is ordered, and a copy, so the caller may change the table
    // while walking it.
    std::vector<std::string> window_labels() override {
        std::vector<std::string> labels;
        for (auto& [label, w] : windows) labels.push_back(label);
        return labels;
    }

// The body of a query. A label missing from the table is still logged, then answered with
// kReceiveFailed. The method name doubles as the log text: inner_size for "main" is logged as
// "inner_size main".
#define FAKE_QUERY(type, name, expr)                                        \
    util::Result<type> name(const std::string& label) override {            \
        if (auto error = check(#name " " + label)) return *error;           \
        auto found = windows.find(label);                                   \
        if (found == windows.end()) return util::Error{shell::kReceiveFailed}; \
        FakeWindow& w = found->second;                                      \
        return expr;                                                        \
    }
    FAKE_QUERY(shell::InnerSize, inner_size, w.size)
    FAKE_QUERY(shell::OuterPosition, outer_position, w.position)
    FAKE_QUERY(bool, is_maximized, w.maximized)
    FAKE_QUERY(bool, is_minimized, w.minimized)
    FAKE_QUERY(bool, is_visible, w.visible)
    FAKE_QUERY(bool, is_decorated, w.decorated)
    FAKE_QUERY(bool, is_fullscreen, w.fullscreen)
    FAKE_QUERY(bool, is_page_fullscreen, w.page_fullscreen)
#undef FAKE_QUERY

    util::Result<std::vector<shell::MonitorArea>> monitors() override {
        if (auto error = check("monitors")) return *error;
        return monitor_list;
    }

// The body of a change. Unlike a query, it reports success for an unknown label and changes
// nothing. An injected failure returns before the effect, so the window keeps its old state. The
// parameter list must name its first parameter label, and effect reaches the window as w.
#define FAKE_CHANGE(name, params, call_text, effect)                         \
    util::Result<void> name params override {                              \
        if (auto error = check(call_text)) return *error;                  \
        auto found = windows.find(label);                                  \
        if (found != windows.end()) {                                      \
            FakeWindow& w = found->second;                                 \
            effect;                                                        \
        }                                                                  \
        return util::success();                                            \
    }
    // Moving "main" to 10,20 is logged as "move main 10,20"; tests compare such texts, so the
    // wording is part of the fake's interface.
    FAKE_CHANGE(set_outer_position, (const std::string& label, shell::OuterPosition p),
                "move " + label + " " + std::to_string(p.x) + "," + std::to_string(p.y),
                w.position = p)
    FAKE_CHANGE(set_inner_size, (const std::string& label, shell::InnerSize s),
                "resize " + label + " " + std::to_string(s.width) + "x" + std::to_string(s.height),
                w.size = s)
    FAKE_CHANGE(set_decorations, (const std::string& label, bool on),
                "decorations " + label + " " + (on ? "on" : "off"), w.decorated = on)
    FAKE_CHANGE(set_fullscreen, (const std::string& label, bool on),
                "fullscreen " + label + " " + (on ? "on" : "off"), w.fullscreen = on)
    FAKE_CHANGE(show, (const std::string& label), "show " + label, w.visible = true)
    FAKE_CHANGE(hide, (const std::string& label), "hide " + label, w.visible = false)
    FAKE_CHANGE(maximize, (const std::string& label), "maximize " + label, w.maximized = true)
    FAKE_CHANGE(unmaximize, (const std::string& label), "unmaximize " + label, w.maximized = false)
    FAKE_CHANGE(minimize, (const std::string& label), "minimize " + label, w.minimized = true)
    FAKE_CHANGE(unminimize, (const std::string& label), "unminimize " + label, w.minimized = false)
    FAKE_CHANGE(focus, (const std::string& label), "focus " + label, (void)w)
    FAKE_CHANGE(start_move_drag, (const std::string& label), "drag " + label, (void)w)
    FAKE_CHANGE(request_close, (const std::string& label), "close " + label, (void)w)
#undef FAKE_CHANGE

    bool positions_known() override { return positions; }

    void subscribe(const std::string& label,
                   std::shared_ptr<shell::WindowEventListener> listener) override {
        // Indexing creates a default window when the label is new, so has_window is true for it
        // from then on.
        windows[label].listeners.push_back(std::move(listener));
    }

private:
    // Returns the error to hand back, or nothing when the operation may go on.
    std::optional<util::Error> check(const std::string& call) {
        // Runs before the failure settings are read, so a hook that sets failure makes this same
        // operation fail.
        if (on_call) on_call(call);
        std::lock_guard lock(mutex_);
        calls.push_back(call);
        // Takes precedence over fail_from_call when both are set.
        if (!failure.empty()) return util::Error{failure};
        // The current call is already in the log: with 3, the first two succeed and the third and
        // later ones fail. Clearing calls starts the count again.
        if (fail_from_call && static_cast<int>(calls.size()) >= fail_from_call)
            return util::Error{"injected failure"};
        return std::nullopt;
    }
    // Held only inside check, so operations from several threads add to the log one at a time.
    std::mutex mutex_;
};

}  // namespace testing_support
