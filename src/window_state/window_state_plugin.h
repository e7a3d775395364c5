#pragma once
// The "window-state" plug-in: remembers each window's geometry and state.

#include <string>

#include "shell/plugin.h"

namespace window_state {

struct StoreSettings {
    std::string file_name = ".window-state.json";
    uint32_t flags = 63;
};

class WindowStatePlugin : public shell::Plugin {
public:
    explicit WindowStatePlugin(StoreSettings settings) : settings_(std::move(settings)) {}
    std::string name() const override { return "window-state"; }

private:
    StoreSettings settings_;
};

}  // namespace window_state
