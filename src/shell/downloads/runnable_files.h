#pragma once
// Files that can run what a page supplied when opened: desktop entries,
// scripts, executables, installers and packages. A finished download of one
// of these is never offered "Open", since on some desktops the default
// handler runs it; the user can still find it in its folder.

#include <string>
#include <string_view>

namespace shell {

// Judged by the name's extension and by GIO's content-type guess, from the
// name and from the first bytes of the content each on their own, so that
// neither a harmless name nor harmless-looking content hides the other.
bool is_runnable_file(const std::string& name, std::string_view head);

// Reads the first bytes of the file and judges it; a file that cannot be
// read counts as runnable.
bool is_runnable_download(const std::string& path);

}  // namespace shell
