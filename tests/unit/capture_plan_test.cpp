#include <gtest/gtest.h>

#include "window_state/capture_plan.h"

namespace {

using window_state::CapturePlan;
using window_state::WindowNow;
using window_state::WindowState;

TEST(CapturePlan, APagesFullscreenIsNeverTheWindows) {
    struct Case {
        WindowNow now;
        std::optional<bool> fullscreen;
        bool geometry, resize, move;
    } cases[] = {
        // maximized, minimized, fullscreen, page's
        {{false, false, false, false}, false, true, true, true},
        {{true, false, false, false}, false, false, false, true},
        {{false, true, false, false}, false, false, false, false},
        // The user's fullscreen is kept; its size is the screen's, not the window's.
        {{false, false, true, false}, true, false, false, false},
        {{true, false, true, false}, true, false, false, false},
        // A page's: the record keeps what it had, fullscreen and geometry alike.
        {{false, false, true, true}, std::nullopt, false, false, false},
        {{true, false, true, true}, std::nullopt, false, false, false},
        // Asked for, not yet shown by the window system.
        {{false, false, false, true}, std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        const CapturePlan plan = window_state::capture_plan(c.now);
        const auto where = ::testing::Message() << c.now.maximized << c.now.minimized
                                                << c.now.fullscreen << c.now.page_fullscreen;
        EXPECT_EQ(plan.fullscreen, c.fullscreen) << where;
        EXPECT_EQ(plan.size_and_position, c.geometry) << where;
        EXPECT_EQ(window_state::records_resize(c.now), c.resize) << where;
        EXPECT_EQ(window_state::records_move(c.now), c.move) << where;
    }
}

TEST(CapturePlan, AFullscreenRecordOfTheScreensSizeHoldsNoWindow) {
    const std::vector<shell::MonitorArea> monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        uint32_t width, height;
        bool fullscreen;
        bool only_screen;
    } cases[] = {
        {1920, 1080, true, true},
        {1280, 1024, true, true},   // the second monitor's
        {3840, 2160, true, true},
        {1920, 1023, true, false},  // lower than both
        {1279, 1080, true, false},  // narrower than both
        {1000, 700, true, false},
        {1920, 1080, false, false}, // a window that large is the user's
    };
    for (const auto& c : cases) {
        WindowState saved;
        saved.width = c.width;
        saved.height = c.height;
        saved.fullscreen = c.fullscreen;
        EXPECT_EQ(window_state::holds_only_the_screen(saved, monitors), c.only_screen)
            << c.width << "x" << c.height << " " << c.fullscreen;
    }
    WindowState screen;
    screen.width = 1920;
    screen.height = 1080;
    screen.fullscreen = true;
    EXPECT_FALSE(window_state::holds_only_the_screen(screen, {}));
    // A monitor that reports no width or no height is no screen to fill.
    EXPECT_FALSE(window_state::holds_only_the_screen(screen, {{0, 0, 0, 1080}}));
    EXPECT_FALSE(window_state::holds_only_the_screen(screen, {{0, 0, 1920, 0}}));
}

}  // namespace
