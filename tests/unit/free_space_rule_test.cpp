#include <gtest/gtest.h>

#include "shell/downloads/free_space_rule.h"

namespace {

using shell::FileSystemSpace;
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

TEST(FreeSpaceRule, TenPercentOrOneGibibyteStaysFree) {
    EXPECT_EQ(shell::space_reserve(256 * MiB), 256 * MiB / 10);
    EXPECT_EQ(shell::space_reserve(10 * GiB), GiB);
    EXPECT_EQ(shell::space_reserve(2000 * GiB), GiB);
    EXPECT_EQ(shell::space_reserve(0), 0u);

    // 256 MiB: 25.6 MiB reserve and as much margin: the download stops with
    // 51.2 MiB free, 80 % used.
    const std::uint64_t small = 256 * MiB;
    const std::uint64_t line = shell::space_reserve(small) + shell::space_margin(small);
    EXPECT_EQ(line, 2 * (small / 10));
    EXPECT_FALSE(shell::must_stop_for_space({small, line}));
    EXPECT_TRUE(shell::must_stop_for_space({small, line - 1}));
    EXPECT_TRUE(shell::must_stop_for_space({small, 0}));

    // A large disk: 1 GiB and 64 MiB stay free, not 10 %.
    const std::uint64_t big = 1000 * GiB;
    EXPECT_FALSE(shell::must_stop_for_space({big, GiB + 64 * MiB}));
    EXPECT_TRUE(shell::must_stop_for_space({big, GiB + 64 * MiB - 1}));
}

TEST(FreeSpaceRule, AnAnnouncedSizeMustFitBeforeTheLine) {
    const std::uint64_t total = 256 * MiB;
    const std::uint64_t line = shell::space_reserve(total) + shell::space_margin(total);
    const FileSystemSpace space{total, 200 * MiB};
    EXPECT_TRUE(shell::announced_size_fits(space, 0));
    EXPECT_TRUE(shell::announced_size_fits(space, 200 * MiB - line));
    EXPECT_FALSE(shell::announced_size_fits(space, 200 * MiB - line + 1));
    EXPECT_FALSE(shell::announced_size_fits(space, 320 * 1000 * 1000));
    EXPECT_FALSE(shell::announced_size_fits(space, UINT64_MAX));
    // Already past the line: nothing fits, not even an empty file.
    EXPECT_FALSE(shell::announced_size_fits({total, line - 1}, 0));
    // Exactly at the line: an empty file still fits, one byte does not.
    EXPECT_TRUE(shell::announced_size_fits({total, line}, 0));
    EXPECT_FALSE(shell::announced_size_fits({total, line}, 1));
}

}  // namespace
