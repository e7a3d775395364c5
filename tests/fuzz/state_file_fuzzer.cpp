// Whatever the reader accepts, the writer writes and the reader reads back
// to the same map; and the written form is a fixed point. The other way
// round: any map the store can hold (the same bytes, read as labels and
// values) is written and read back equal.
#include <fuzzer/FuzzedDataProvider.h>

#include <glib.h>

#include <cstdint>
#include <string_view>

#include "oracle.h"
#include "window_state/state_file.h"

namespace {

window_state::WindowStateCache states_from(const uint8_t* data, size_t size, bool& utf8_labels) {
    FuzzedDataProvider provider(data, size);
    window_state::WindowStateCache states;
    utf8_labels = true;
    const size_t count = provider.ConsumeIntegralInRange<size_t>(0, 4);
    for (size_t i = 0; i < count && provider.remaining_bytes() > 0; ++i) {
        window_state::WindowState s;
        s.width = provider.ConsumeIntegral<uint32_t>();
        s.height = provider.ConsumeIntegral<uint32_t>();
        s.x = provider.ConsumeIntegral<int32_t>();
        s.y = provider.ConsumeIntegral<int32_t>();
        s.prev_x = provider.ConsumeIntegral<int32_t>();
        s.prev_y = provider.ConsumeIntegral<int32_t>();
        s.maximized = provider.ConsumeBool();
        s.visible = provider.ConsumeBool();
        s.decorated = provider.ConsumeBool();
        s.fullscreen = provider.ConsumeBool();
        std::string label = provider.ConsumeRandomLengthString(64);
        utf8_labels = utf8_labels && g_utf8_validate(label.data(), label.size(), nullptr);
        states[label] = s;
    }
    return states;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto parsed = window_state::parse_states(text)) {
        const std::string written = window_state::serialize_states(*parsed);
        auto again = window_state::parse_states(written);
        ORACLE(again);
        ORACLE(*again == *parsed);
        ORACLE(window_state::serialize_states(*again) == written);
    }

    bool utf8_labels = true;
    const auto states = states_from(data, size, utf8_labels);
    const std::string written = window_state::serialize_states(states);
    auto read = window_state::parse_states(written);
    // Labels come from the program or from a file that was read as UTF-8;
    // one that is not is written repaired, never unreadably.
    ORACLE(read);
    if (utf8_labels) ORACLE(*read == states);
    else ORACLE(read->size() <= states.size());
    return 0;
}
