// The session manager's side of the connection: a byte stream of ICE
// messages, arriving in pieces, as the reader peeks at it, and the manager's
// requests as the conversation answers them.
// Input: the stream; the last bytes choose the byte order and the pieces.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "oracle.h"
#include "shell/session/xsmp_session.h"

namespace {

using shell::IceFrame;

// The whole message's size, read here on its own terms: a 32-bit count of
// 8-byte units at offset 4, in the sender's order.
uint64_t message_size(const unsigned char* header, bool big_endian) {
    uint64_t units = 0;
    for (int i = 0; i < 4; ++i) units |= uint64_t{header[big_endian ? 7 - i : 4 + i]} << (8 * i);
    return shell::kIceHeaderSize + units * 8;
}

IceFrame expected_frame(const unsigned char* header, size_t peeked, size_t available, bool big) {
    if (peeked < shell::kIceHeaderSize || available < shell::kIceHeaderSize) return IceFrame::incomplete;
    const uint64_t size = message_size(header, big);
    if (size > shell::kMaxIceMessage) return IceFrame::refused;
    return available >= size ? IceFrame::ready : IceFrame::incomplete;
}

IceFrame checked(const unsigned char* header, size_t peeked, size_t available, bool big) {
    const IceFrame frame = shell::check_ice_frame(header, peeked, available, big);
    ORACLE(frame == expected_frame(header, peeked, available, big));
    if (peeked >= shell::kIceHeaderSize) {
        // Only the length counts: not the opcodes, and the same length from
        // a sender of the other byte order reads the same.
        unsigned char other[shell::kIceHeaderSize];
        std::memcpy(other, header, sizeof other);
        for (int i = 0; i < 4; ++i) other[i] = static_cast<unsigned char>(~other[i]);
        for (int i = 0; i < 4; ++i) other[4 + i] = header[7 - i];
        ORACLE(shell::check_ice_frame(other, peeked, available, !big) == frame);
        // More of the stream never takes a ready message back, and a message
        // too large is refused however much of it is there.
        if (frame != IceFrame::incomplete)
            ORACLE(shell::check_ice_frame(header, peeked, SIZE_MAX, big) == frame);
    }
    return frame;
}

// What the manager's request asks, and what was answered so far.
struct Conversation {
    shell::XsmpConversation conversation;
    int dies = 0, ends = 0;

    void on(unsigned char opcode) {
        using shell::XsmpMessage;
        using shell::XsmpStep;
        const auto message = static_cast<XsmpMessage>(opcode % 6);
        const std::vector<XsmpStep> steps = conversation.on(message);
        int saves = 0, saves_done = 0, interacts_done = 0, end_runs = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            switch (steps[i]) {
                case XsmpStep::save_now: ++saves; break;
                // The state is written before the manager hears it was.
                case XsmpStep::save_yourself_done: ORACLE(saves == 1); ++saves_done; break;
                case XsmpStep::interact_done: ++interacts_done; break;
                case XsmpStep::end_run: ++end_runs; break;
            }
        }
        // Every request that waits for an answer gets exactly one, at once;
        // nothing else is ever answered.
        const bool save = message == XsmpMessage::save_yourself ||
                          message == XsmpMessage::save_yourself_phase2;
        ORACLE(saves_done == (save ? 1 : 0) && saves == saves_done);
        ORACLE(interacts_done == (message == XsmpMessage::interact ? 1 : 0));
        // The run ends once, on the first Die, and on nothing else.
        if (message == XsmpMessage::die) ++dies;
        else ORACLE(end_runs == 0);
        ends += end_runs;
        ORACLE(ends == (dies > 0 ? 1 : 0));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    const bool big = provider.ConsumeBool();
    std::vector<size_t> pieces(provider.ConsumeIntegralInRange<size_t>(1, 6));
    for (auto& piece : pieces) piece = provider.ConsumeIntegralInRange<size_t>(0, 96);
    const std::vector<unsigned char> stream = provider.ConsumeRemainingBytes<unsigned char>();

    // The stream as one piece, read message by message.
    std::vector<size_t> whole;
    bool whole_refused = false;
    for (size_t at = 0; stream.size() - at >= shell::kIceHeaderSize;) {
        const uint64_t length = message_size(&stream[at], big);
        if (length > shell::kMaxIceMessage) { whole_refused = true; break; }
        if (length > stream.size() - at) break;
        whole.push_back(at);
        at += length;
    }

    // The same stream as it arrives in pieces, the last one all the rest.
    std::vector<size_t> read;
    bool refused = false;
    Conversation conversation;
    size_t arrived = 0, at = 0;
    for (size_t i = 0; i <= pieces.size() && !refused; ++i) {
        arrived = i == pieces.size() ? stream.size() : std::min(stream.size(), arrived + pieces[i]);
        while (!refused) {
            const size_t available = arrived - at;
            const size_t peeked = std::min(available, shell::kIceHeaderSize);
            // A short peek while more is there: a signal cut the read.
            if (peeked == shell::kIceHeaderSize && available > peeked)
                ORACLE(checked(&stream[at], peeked - 1, available, big) == IceFrame::incomplete);
            const IceFrame frame = checked(stream.data() + at, peeked, available, big);
            if (frame == IceFrame::incomplete) break;
            if (frame == IceFrame::refused) { refused = true; break; }
            // A ready message is all there, so the library's blocking read
            // of it never waits.
            const uint64_t length = message_size(&stream[at], big);
            ORACLE(length <= available);
            read.push_back(at);
            conversation.on(stream[at + 1]);
            at += length;
        }
    }
    // However the stream was cut, the same messages are read, and a message
    // too large ends it in the same place.
    ORACLE(read == whole);
    ORACLE(refused == whole_refused);
    return 0;
}
