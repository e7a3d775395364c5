/*
 * Tests the fixed ladder of zoom steps and the key file text that stores one level for each window
 * label. Writing takes the old text and returns the new one, so levels build up by passing the
 * text along.
 */
#include <gtest/gtest.h>

#include "shell/zoom/zoom_levels.h"

namespace {

TEST(ZoomLevels, StepsRunFromHalfToThreeTimesAndStopAtTheEnds) {
    // The limit of 50 ends the climb if stepping in ever stops making progress.
    std::vector<double> up{0.5};
    while (up.back() < 3.0 && up.size() < 50) up.push_back(shell::zoom_step_in(up.back()));
    EXPECT_EQ(up.size(), 13u);
    EXPECT_DOUBLE_EQ(shell::zoom_step_in(3.0), 3.0);
    EXPECT_DOUBLE_EQ(shell::zoom_step_out(0.5), 0.5);
    double level = 3.0;
    // The test comes before the decrement, so i runs from 12 down to 0 without wrapping.
    for (size_t i = up.size(); i-- > 0;) {
        EXPECT_DOUBLE_EQ(level, up[i]);
        level = shell::zoom_step_out(level);
    }
    // Between steps: to the neighbouring step, never past it.
    EXPECT_DOUBLE_EQ(shell::zoom_step_in(1.05), 1.1);
    EXPECT_DOUBLE_EQ(shell::zoom_step_out(1.05), 1.0);
    // A level outside the range lands on the nearest end, even when the step was meant to go the
    // other way.
    EXPECT_DOUBLE_EQ(shell::zoom_step_in(9.0), 3.0);
    EXPECT_DOUBLE_EQ(shell::zoom_step_out(0.1), 0.5);
}

TEST(ZoomLevels, KeyFileKeepsOtherWindowsAndRejectsNonsense) {
    std::string text = shell::write_zoom_level("", "main", 1.25);
    text = shell::write_zoom_level(text, "other", 0.8);
    text = shell::write_zoom_level(text, "main", 1.5);
    EXPECT_EQ(shell::read_zoom_level(text, "main"), 1.5);
    EXPECT_EQ(shell::read_zoom_level(text, "other"), 0.8);
    EXPECT_EQ(shell::read_zoom_level(text, "missing"), std::nullopt);

    // 1.3 is a number within range and is still rejected, so range alone is not enough.
    const char* bad[] = {"[main]\nlevel=nan\n", "[main]\nlevel=1e308\n", "[main]\nlevel=1.3\n",
                         "[main]\nlevel=1.25x\n", "[main]\nlevel=\n", "[main\nlevel=1.25\n",
                         "\xff\xfe", "[main]\nlevel=-1\n"};
    for (const char* text : bad) EXPECT_EQ(shell::read_zoom_level(text, "main"), std::nullopt) << text;
    // A broken file is replaced by a good one rather than kept.
    EXPECT_EQ(shell::read_zoom_level(shell::write_zoom_level("[main\n", "main", 2.0), "main"), 2.0);
}

}  // namespace
