/*
 * Both checks share one line, reserve plus margin: on a 100 GiB file system, 1024 + 64 = 1088 MiB
 * must stay free.
 */
#include "shell/downloads/free_space_rule.h"

#include <algorithm>

namespace shell {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kGiB = 1024 * kMiB;

std::uint64_t space_reserve(std::uint64_t total) { return std::min(total / 10, kGiB); }

std::uint64_t space_margin(std::uint64_t total) { return std::min(64 * kMiB, total / 10); }

bool announced_size_fits(const FileSystemSpace& space, std::uint64_t announced) {
    const std::uint64_t keep = space_reserve(space.total) + space_margin(space.total);
    // Tested first because the subtraction is unsigned: with less than `keep` available it would
    // wrap to a huge number.
    return space.available >= keep && announced <= space.available - keep;
}

bool must_stop_for_space(const FileSystemSpace& space) {
    return space.available < space_reserve(space.total) + space_margin(space.total);
}

}  // namespace shell
