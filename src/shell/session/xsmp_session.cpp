/*
 * Decides without doing any I/O: arguments go in, and a choice, a list of steps or a verdict comes
 * out for the caller to act on. Only XsmpConversation remembers anything between calls, namely
 * whether the run is already ending, so each connection's messages must go through the same
 * object.
 */
#include "shell/session/xsmp_session.h"

#include <cstdint>

namespace shell {
namespace {
constexpr unsigned char kRestartIfRunning = 0;
}

SessionProtocol choose_session_protocol(const char* session_manager_variable,
                                        bool gnome_manager_on_bus) {
    if (gnome_manager_on_bus) return SessionProtocol::gnome;
    // A variable that is set but empty counts as unset.
    if (session_manager_variable && *session_manager_variable) return SessionProtocol::xsmp;
    return SessionProtocol::none;
}

XsmpProperties xsmp_properties(const std::string& program_path, const std::string& user_name,
                               long process_id) {
    XsmpProperties properties;
    properties.program = program_path;
    properties.restart_command = {program_path};
    properties.clone_command = {program_path};
    properties.user_id = user_name;
    properties.process_id = std::to_string(process_id);
    properties.restart_style_hint = kRestartIfRunning;
    return properties;
}

std::vector<XsmpStep> XsmpConversation::on(XsmpMessage message) {
    switch (message) {
        case XsmpMessage::save_yourself:
            // Local, global or both, fast or not: the one thing we keep is
            // written now, and the answer follows at once.
            return {XsmpStep::save_now, XsmpStep::save_yourself_done};
        // The steps are in order: the save must precede the answer, which tells the manager that
        // we are done.
        case XsmpMessage::save_yourself_phase2:
            return {XsmpStep::save_now, XsmpStep::save_yourself_done};
        case XsmpMessage::interact:
            return {XsmpStep::interact_done};
        case XsmpMessage::die:
            if (ending_) return {};
            ending_ = true;
            return {XsmpStep::end_run};
        case XsmpMessage::shutdown_cancelled:
        case XsmpMessage::save_complete:
            return {};  // nothing was held back for the shutdown
    }
    return {};
}

IceFrame check_ice_frame(const unsigned char* peeked, std::size_t peeked_size,
                         std::size_t available, bool sender_big_endian) {
    if (peeked_size < kIceHeaderSize || available < kIceHeaderSize) return IceFrame::incomplete;
    const unsigned char* l = peeked + 4;
    // Widened to 64 bits before shifting, so even the largest length cannot overflow below. Bytes
    // 0 0 0 2 from a big-endian sender mean 2 units, so a size of 8 + 16 = 24.
    const std::uint64_t units =
        sender_big_endian
            ? (std::uint64_t{l[0]} << 24 | std::uint64_t{l[1]} << 16 | std::uint64_t{l[2]} << 8 | l[3])
            : (std::uint64_t{l[3]} << 24 | std::uint64_t{l[2]} << 16 | std::uint64_t{l[1]} << 8 | l[0]);
    const std::uint64_t size = kIceHeaderSize + units * 8;
    // Tested before availability, so the header alone is enough to refuse an oversized message.
    if (size > kMaxIceMessage) return IceFrame::refused;
    return available >= size ? IceFrame::ready : IceFrame::incomplete;
}

}  // namespace shell
