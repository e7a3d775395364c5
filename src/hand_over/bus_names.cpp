/*
 * Derives both names from one identifier: "com.my-app" gives the bus name
 * "com.my-app.SingleInstance" and the path "/com/my_app/SingleInstance", since D-Bus object paths
 * allow no hyphen.
 */
#include "hand_over/bus_names.h"

#include <algorithm>

namespace single_instance {

BusNames derive_bus_names(const std::string& application_identifier) {
    BusNames names;
    names.bus_name = application_identifier + ".SingleInstance";
    names.object_path = names.bus_name;
    std::replace(names.object_path.begin(), names.object_path.end(), '.', '/');
    std::replace(names.object_path.begin(), names.object_path.end(), '-', '_');
    if (!names.object_path.starts_with("/")) names.object_path = "/" + names.object_path;
    return names;
}

}  // namespace single_instance
