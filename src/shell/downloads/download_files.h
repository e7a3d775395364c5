#pragma once
// Gives a finished download its name without ever replacing a file.

#include <string>

namespace shell {

struct MoveResult {
    std::string path;  // where the file now is; empty on failure
    int error = 0;     // errno when it failed
};

// Renames `from` to `directory`/`name`, or to the first free numbered name
// ("name (1).ext", ...). A name that another file takes meanwhile is skipped,
// never overwritten: each rename refuses an existing target.
MoveResult move_to_free_name(const std::string& from, const std::string& directory,
                             const std::string& name);

}  // namespace shell
