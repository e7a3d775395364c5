// Whatever the reader accepts, the writer writes and the reader reads back
// to the same map; and the written form is a fixed point.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window_state/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = window_state::parse_states(text);
    if (!parsed) return 0;
    const std::string written = window_state::serialize_states(*parsed);
    auto again = window_state::parse_states(written);
    if (!again || !(*again == *parsed)) std::abort();
    if (window_state::serialize_states(*again) != written) std::abort();
    return 0;
}
