#pragma once
// Window arithmetic that needs no display: centring and resize edges.

#include <optional>
#include <string>

namespace shell {

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct WorkArea {
    int x = 0, y = 0, width = 0, height = 0;  // logical pixels
};

// The logical position that centres a window of the given logical inner size
// on the work area, computed in physical pixels with integer halving that
// rounds toward zero.
Point centred_position(const WorkArea& area, int scale, int width, int height);

enum class Edge { None, North, South, West, East, NorthWest, NorthEast, SouthWest, SouthEast };

// Which edge or corner a pointer at (x, y) inside a w x h window is on, with
// a border of `border` pixels (all logical).
Edge classify_edge(double x, double y, double width, double height, double border);

// The cursor name for an edge, "default" for none.
const char* edge_cursor_name(Edge edge);

}  // namespace shell
