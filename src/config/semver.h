/*
 * Holds a version as three numbers and two texts, where an empty text means that part was absent.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace config {

struct SemanticVersion {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre_release;
    std::string build;
    // Compares build too, so "1.0.0+a" and "1.0.0+b" differ here although they have equal
    // precedence in Semantic Versioning.
    bool operator==(const SemanticVersion&) const = default;
};

// Semantic Versioning 2.0.0: MAJOR.MINOR.PATCH[-pre][+build], no leading zeros.
util::Result<SemanticVersion> parse_semver(std::string_view text);

}  // namespace config
