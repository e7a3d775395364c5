#pragma once
// The record of one window's geometry and state, and the set of aspects that
// an operation reads or applies.

#include <cstdint>
#include <map>
#include <string>

namespace window_state {

struct StateFlags {
    static constexpr uint32_t SIZE = 1;
    static constexpr uint32_t POSITION = 2;
    static constexpr uint32_t MAXIMIZED = 4;
    static constexpr uint32_t VISIBLE = 8;
    static constexpr uint32_t DECORATIONS = 16;
    static constexpr uint32_t FULLSCREEN = 32;
    static constexpr uint32_t ALL = 63;

    static bool valid(uint32_t bits) { return bits <= ALL; }
};

// Sizes and positions in physical pixels; inner size, outer position.
struct WindowState {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t prev_x = 0;
    int32_t prev_y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowState&) const = default;
};

// Window label -> record.
using WindowStateCache = std::map<std::string, WindowState>;

}  // namespace window_state
