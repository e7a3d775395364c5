#pragma once
// The window-state file: its path, its exact written form, and the reader of
// its accepted form (a superset: any whitespace, members in any order,
// unknown members skipped, or a record as an array of ten values).

#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"
#include "util/user_dirs.h"
#include "window_state/window_state.h"

namespace window_state {

// <config dir>/<identifier>; nullopt without a home directory.
std::optional<std::string> state_directory(const util::EnvLookup& env,
                                           const util::HomeLookup& passwd_home,
                                           const std::string& identifier);

std::string serialize_states(const WindowStateCache& states);
// Any violation makes the whole text unreadable.
util::Result<WindowStateCache> parse_states(std::string_view text);

// Creates `directory` with its parents (0777 less the umask) and replaces
// `directory/file_name` with `contents` atomically: a temporary file in the
// same directory (0666 less the umask), written in full and synced, then
// renamed over the old one. A failure leaves the old file as it was.
util::Result<void> write_state_file(const std::string& directory, const std::string& file_name,
                                    const std::string& contents);

// Far above any real file: one record is about 250 bytes.
inline constexpr size_t kMaxStateFileSize = 16 * 1024 * 1024;

// Reads the file if it is a regular file of at most kMaxStateFileSize bytes;
// anything else (a FIFO, a device, a directory) is an error, never a hang.
util::Result<std::string> read_state_file(const std::string& path);

}  // namespace window_state
