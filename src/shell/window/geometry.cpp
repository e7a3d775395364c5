/*
 * Pure arithmetic on the arguments, with no shared state: where a centred window goes, and which
 * edge a pointer is on together with its cursor name.
 */
#include "shell/window/geometry.h"

namespace shell {

Point centred_position(const WorkArea& area, int scale, int width, int height) {
    // Widened first, so that the products below are computed in long long. At scale 2, an area
    // 1001 wide at x 0 and a window 800 wide give (2002 - 1600) / 2 = 201, then 201 / 2 = 100.
    const long long s = scale;
    const long long physical_w = width * s, physical_h = height * s;
    // C++ integer division truncates toward zero, as the rule asks.
    const long long x = area.x * s + (area.width * s - physical_w) / 2;
    const long long y = area.y * s + (area.height * s - physical_h) / 2;
    return Point{static_cast<int>(x / s), static_cast<int>(y / s)};
}

Edge classify_edge(double x, double y, double width, double height, double border) {
    // With width 100 and border 5, x = 95 is already east, while x = 5 is no longer west.
    const bool west = x < border, east = x >= width - border;
    const bool north = y < border, south = y >= height - border;
    // Corners go first, because a corner also passes the plain edge tests below.
    if (north && west) return Edge::NorthWest;
    if (north && east) return Edge::NorthEast;
    if (south && west) return Edge::SouthWest;
    if (south && east) return Edge::SouthEast;
    if (north) return Edge::North;
    if (south) return Edge::South;
    if (west) return Edge::West;
    if (east) return Edge::East;
    return Edge::None;
}

const char* edge_cursor_name(Edge edge) {
    switch (edge) {
        case Edge::North: return "n-resize";
        case Edge::South: return "s-resize";
        case Edge::West: return "w-resize";
        case Edge::East: return "e-resize";
        case Edge::NorthWest: return "nw-resize";
        case Edge::NorthEast: return "ne-resize";
        case Edge::SouthWest: return "sw-resize";
        case Edge::SouthEast: return "se-resize";
        case Edge::None: break;
    }
    return "default";
}

}  // namespace shell
