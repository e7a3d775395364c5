#pragma once
// An environment lookup over a fixed table, for the XDG and bus rules.

#include <map>
#include <optional>
#include <string>

#include "util/user_dirs.h"

namespace testing_support {

inline util::EnvLookup fake_environment(std::map<std::string, std::string> variables) {
    return [variables](const char* name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

}  // namespace testing_support
