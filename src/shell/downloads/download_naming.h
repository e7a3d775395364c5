#pragma once
// Names and places for downloaded files. A download never replaces or
// deletes a file that is already there, and a name that the server or page
// suggests can never leave the download directory.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// A safe file name from a suggested one: only its last path component, no
// leading dots or spaces, no control characters, valid UTF-8, at most 200
// bytes (room for " (n)" and a temporary suffix). Never empty.
std::string clean_download_name(std::string_view suggested);

// The name with " (n)" before its extension: "report (2).csv",
// "data (1).tar.gz", "README (3)". n = 0 gives the name unchanged.
std::string numbered_download_name(const std::string& name, int n);

// Where downloads go, best first: the user's download directory when one is
// configured, then the home directory.
std::vector<std::string> download_directory_candidates(
    const std::optional<std::string>& xdg_download_dir, const std::string& home);

}  // namespace shell
