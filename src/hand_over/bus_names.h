#pragma once
// The single-instance protocol's names, derived from the application identifier.

#include <string>

namespace single_instance {

inline constexpr const char* kInterface = "org.SingleInstance.DBus";
inline constexpr const char* kMethod = "ExecuteCallback";

struct BusNames {
    std::string bus_name;     // identifier + ".SingleInstance"; keeps any "-"
    std::string object_path;  // "." -> "/", then "-" -> "_", with a leading "/"
};

BusNames derive_bus_names(const std::string& application_identifier);

}  // namespace single_instance
