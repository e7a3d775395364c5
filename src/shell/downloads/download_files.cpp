#include "shell/downloads/download_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "shell/downloads/download_naming.h"

namespace shell {
namespace {

constexpr int kMaxNumber = 9999;

// 0, or errno; EEXIST when `to` is taken.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on a taken name too.
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

}  // namespace

MoveResult move_to_free_name(const std::string& from, const std::string& directory,
                             const std::string& name) {
    for (int n = 0; n <= kMaxNumber; ++n) {
        const std::string target = directory + "/" + numbered_download_name(name, n);
        const int error = rename_no_replace(from, target);
        if (error == 0) return {target, 0};
        if (error != EEXIST) return {"", error};
    }
    return {"", EEXIST};
}

}  // namespace shell
