/*
 * Pins down the decisions taken for a window from plain values: where it is centred, which edge
 * the pointer is on, which URL it opens first and whether it is accelerated. Each test passes
 * arguments and compares the result, with no fixture or shared state, so order does not matter.
 * The geometry cases sit on boundaries, where a changed comparison or rounding would show.
 */
#include <gtest/gtest.h>

#include "shell/page/first_url.h"
#include "shell/window/geometry.h"

namespace {

using shell::Edge;

// The offset is half the free space, added to the area's origin: (1920 - 1280) / 2 = 320. Rounding
// shows with negative space: (1025 - 1280) / 2 is -127, where flooring would give -128. In the
// last case, (2048 - 2560) / 2 = -256 physical pixels, -128 logical, plus origin 100 gives -28.
TEST(Centring, OnTheWorkArea) {
    struct Case {
        shell::WorkArea area;
        int scale;
        int width, height;
        shell::Point expected;
    } cases[] = {
        {{0, 0, 1920, 1080}, 1, 1280, 820, {320, 130}},
        // Scale 2 runs in physical pixels: (1920*2 - 2560)/2 = 640 -> 320 logical.
        {{0, 0, 1920, 1080}, 2, 1280, 820, {320, 130}},
        // A panel at the top moves the origin.
        {{0, 32, 1920, 1048}, 1, 1280, 820, {320, 146}},
        // An odd remainder is halved toward zero.
        {{0, 0, 1281, 821}, 1, 1280, 820, {0, 0}},
        {{10, 0, 1283, 823}, 1, 1280, 820, {11, 1}},
        // Larger than the work area: before the origin, rounding toward zero.
        {{0, 0, 1024, 768}, 1, 1280, 820, {-128, -26}},
        {{0, 0, 1025, 767}, 1, 1280, 820, {-127, -26}},
        {{100, 50, 1024, 768}, 2, 1280, 820, {-28, 24}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::centred_position(c.area, c.scale, c.width, c.height), c.expected)
            << c.area.x << "," << c.area.y << " " << c.area.width << "x" << c.area.height
            << " scale " << c.scale;
    }
}

// The near border excludes its limit and the far one includes it: with b = 5, x = 4.9 is West and
// 5 is None, while 1275 (w - b) is East. A point in two borders is a corner. With b = 10 the East
// border starts at 1270, so 1272 counts.
TEST(ResizeEdges, ClassifiesEdgesAndCorners) {
    const double w = 1280, h = 820, b = 5;
    struct Case {
        double x, y;
        Edge expected;
    } cases[] = {
        {640, 400, Edge::None},     {0, 400, Edge::West},       {4.9, 400, Edge::West},
        {5, 400, Edge::None},       {1277, 400, Edge::East},    {1274, 400, Edge::None},
        {1275, 400, Edge::East},    {640, 0, Edge::North},      {640, 816, Edge::South},
        {2, 2, Edge::NorthWest},    {1279, 0, Edge::NorthEast}, {0, 819, Edge::SouthWest},
        {1276, 816, Edge::SouthEast}, {1279, 819, Edge::SouthEast},
        {640, 4.9, Edge::North},    {640, 5, Edge::None},       {640, 814.9, Edge::None},
        {640, 815, Edge::South},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::classify_edge(c.x, c.y, w, h, b), c.expected) << c.x << "," << c.y;
    // At scale 2 the border is 10 logical pixels.
    EXPECT_EQ(shell::classify_edge(1272, 400, w, h, 10), Edge::East);
}

TEST(ResizeEdges, CursorNames) {
    EXPECT_STREQ(shell::edge_cursor_name(Edge::North), "n-resize");
    EXPECT_STREQ(shell::edge_cursor_name(Edge::SouthEast), "se-resize");
    EXPECT_STREQ(shell::edge_cursor_name(Edge::NorthWest), "nw-resize");
    EXPECT_STREQ(shell::edge_cursor_name(Edge::None), "default");
}

// The frontend URL comes back whole, query included, for index.html alone; another path is
// resolved against it and loses the query.
TEST(FirstUrl, IndexHtmlStandsForTheFrontendLocation) {
    auto frontend = config::parse_url("https://www.plexo.example/?app=reseller");
    ASSERT_TRUE(frontend.ok());
    auto url = shell::first_url("index.html", *frontend);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->serialize(), "https://www.plexo.example/?app=reseller");

    auto other = shell::first_url("help/page.html", *frontend);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->serialize(), "https://www.plexo.example/help/page.html");

    auto without_frontend = shell::first_url("index.html", std::nullopt);
    ASSERT_TRUE(without_frontend.ok());
    EXPECT_EQ(without_frontend->serialize(), "casement://localhost/");

    // A data: URL is refused even with a frontend to resolve against.
    EXPECT_FALSE(shell::first_url("data:text/html,hi", *frontend).ok());
}

}  // namespace

#include "shell/window/acceleration.h"

namespace {

TEST(Acceleration, SoftwareOnlyMachinesDrawWithoutOpenGl) {
    using shell::Acceleration;
    // With the last argument false, a false first argument is enough for Never; when it is true,
    // the string decides, and "0" counts as unset.
    EXPECT_EQ(shell::choose_acceleration(false, nullptr, false), Acceleration::Never);
    EXPECT_EQ(shell::choose_acceleration(true, nullptr, false), Acceleration::EngineDefault);
    EXPECT_EQ(shell::choose_acceleration(true, "1", false), Acceleration::Never);
    EXPECT_EQ(shell::choose_acceleration(true, "true", false), Acceleration::Never);
    EXPECT_EQ(shell::choose_acceleration(true, "0", false), Acceleration::EngineDefault);
    EXPECT_EQ(shell::choose_acceleration(true, "", false), Acceleration::EngineDefault);
    // Under automation, screenshots need the engine's default on any machine.
    EXPECT_EQ(shell::choose_acceleration(false, nullptr, true), Acceleration::EngineDefault);
    // The last argument outranks the string: "1" gave Never above.
    EXPECT_EQ(shell::choose_acceleration(true, "1", true), Acceleration::EngineDefault);
}

}  // namespace
