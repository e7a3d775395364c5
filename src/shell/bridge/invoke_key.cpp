/*
 * Makes the random key as hex text and compares two keys without stopping at the first difference.
 */
#include "shell/bridge/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace shell {

util::Result<std::string> generate_invoke_key() {
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        // May return fewer bytes than asked for or be interrupted by a signal, so the loop
        // continues from filled.
        ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return util::Error{std::string("getrandom: ") + std::strerror(errno)};
        }
        filled += static_cast<size_t>(n);
    }
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        // High half first: byte 0xa7 becomes "a7".
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

bool invoke_keys_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Collects differing bits from all positions; one mismatch leaves it nonzero.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace shell
