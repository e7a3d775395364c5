/*
 * Finds files in the GResource bundle linked into the program and copies them into containers that
 * the caller owns. Both readers go through lookup, which turns a GError into an error that names
 * the path.
 */
#include "config/embedded_resources.h"

#include <gio/gio.h>

#include "util/glib_holders.h"

// The generated resource code is C, so without C linkage the name would not resolve.
extern "C" GResource* dorrant_resources_get_resource(void);

namespace config {
namespace {

util::Result<util::GBytesPtr> lookup(const std::string& path) {
    util::GErrorSlot error;
    GBytes* bytes = g_resource_lookup_data(dorrant_resources_get_resource(), path.c_str(),
                                           G_RESOURCE_LOOKUP_FLAGS_NONE, error.out());
    if (!bytes) return util::Error{"embedded resource " + path + ": " + error.message()};
    // g_resource_lookup_data returns a new reference, which the holder takes over.
    return util::GBytesPtr(bytes);
}

}  // namespace

util::Result<std::string> embedded_script(std::string_view file_name) {
    auto bytes = lookup(std::string(kResourcePrefix) + "/scripts/" + std::string(file_name));
    if (!bytes) return bytes.error();
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes->get(), &size));
    // The length is passed because GBytes data need not end in a zero byte. The copy outlives
    // bytes, which is released on return.
    return std::string(data, size);
}

util::Result<std::vector<uint8_t>> embedded_default_icon() {
    auto bytes = lookup(std::string(kResourcePrefix) + "/icons/default_icon.rgba");
    if (!bytes) return bytes.error();
    gsize size = 0;
    auto* data = static_cast<const uint8_t*>(g_bytes_get_data(bytes->get(), &size));
    // Raw pixels carry no dimensions, so the byte count, 4096, is all that can be checked.
    if (size != 32 * 32 * 4) return util::Error{"default window icon is not 32x32 RGBA"};
    return std::vector<uint8_t>(data, data + size);
}

}  // namespace config
