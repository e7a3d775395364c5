#pragma once
// A download never fills the disk: it must leave 10 % of its file system
// free, or 1 GiB where that is less. The engine writes in another process
// and tells of the data a moment later, so a running download stops a
// margin before that line.

#include <cstdint>

namespace shell {

struct FileSystemSpace {
    std::uint64_t total = 0;      // bytes
    std::uint64_t available = 0;  // bytes that an unprivileged writer may still use
};

// The free space that must stay: min(10 % of the file system, 1 GiB).
std::uint64_t space_reserve(std::uint64_t total);

// What may be written before stopping: past the reserve, a margin for data
// already on its way to the disk (min(64 MiB, 10 % of the file system)):
// the engine's network process writes while the notice of the data is still
// on its way to the main loop, which may be busy.
std::uint64_t space_margin(std::uint64_t total);

// Whether a download whose size is announced fits before the line.
bool announced_size_fits(const FileSystemSpace& space, std::uint64_t announced);

// Whether a running download must stop now.
bool must_stop_for_space(const FileSystemSpace& space);

}  // namespace shell
