/*
 * Checks the rules for talking to an X session manager: which protocol is chosen, what properties
 * describe the program, which steps answer a message, and when a message may be read. The choice,
 * the properties and the frame check are free functions tested on literal inputs, so their cases
 * do not depend on one another. XsmpConversation is different: it remembers that the run has
 * ended, so its expectations form one sequence and cannot be reordered freely.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/session/xsmp_session.h"

namespace {

using shell::IceFrame;
using shell::SessionProtocol;
using shell::XsmpMessage;
using shell::XsmpStep;

TEST(XsmpSession, GnomesManagerOnTheBusWinsAndAnEmptyVariableIsNoManager) {
    struct Case {
        // Null stands for an unset variable and is kept apart from "", though both mean no
        // manager.
        const char* variable;
        bool gnome;
        SessionProtocol expected;
    } cases[] = {
        {nullptr, false, SessionProtocol::none},
        {"", false, SessionProtocol::none},
        {"local/host:/tmp/.ICE-unix/42", false, SessionProtocol::xsmp},
        // gnome-session offers XSMP too: a client registers once.
        {"local/host:/tmp/.ICE-unix/42", true, SessionProtocol::gnome},
        {nullptr, true, SessionProtocol::gnome},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::choose_session_protocol(c.variable, c.gnome), c.expected)
            << (c.variable ? c.variable : "(unset)") << " gnome=" << c.gnome;
}

TEST(XsmpSession, PropertiesRestartTheSameProgramWhileItRuns) {
    const auto p = shell::xsmp_properties("/usr/bin/dorrant", "ana", 4711);
    EXPECT_EQ(p.program, "/usr/bin/dorrant");
    // The command is a one-element argument vector holding just the path, the same for restart and
    // clone.
    EXPECT_EQ(p.restart_command, std::vector<std::string>{"/usr/bin/dorrant"});
    EXPECT_EQ(p.clone_command, std::vector<std::string>{"/usr/bin/dorrant"});
    EXPECT_EQ(p.user_id, "ana");
    EXPECT_EQ(p.process_id, "4711");
    EXPECT_EQ(p.restart_style_hint, 0);  // SmRestartIfRunning
}

TEST(XsmpSession, EveryMessageIsAnsweredAtOnceAndDieEndsTheRunOnce) {
    // One object serves the whole test, because the second die yields no steps only after the
    // first has yielded end_run.
    shell::XsmpConversation conversation;
    using Steps = std::vector<XsmpStep>;
    // Vector equality checks order too: the save must come before the reply that reports it done.
    const Steps saved{XsmpStep::save_now, XsmpStep::save_yourself_done};
    EXPECT_EQ(conversation.on(XsmpMessage::save_yourself), saved);
    EXPECT_EQ(conversation.on(XsmpMessage::save_yourself_phase2), saved);
    EXPECT_EQ(conversation.on(XsmpMessage::interact), Steps{XsmpStep::interact_done});
    EXPECT_EQ(conversation.on(XsmpMessage::shutdown_cancelled), Steps{});
    EXPECT_EQ(conversation.on(XsmpMessage::save_complete), Steps{});
    EXPECT_EQ(conversation.on(XsmpMessage::die), Steps{XsmpStep::end_run});
    EXPECT_EQ(conversation.on(XsmpMessage::die), Steps{});
    // A save asked for while the run ends is still answered.
    EXPECT_EQ(conversation.on(XsmpMessage::save_yourself), saved);
}

TEST(XsmpSession, AMessageIsReadOnlyWhenAllOfItHasCome) {
    // Header: opcodes, two data bytes, then the length in 8-byte units.
    const unsigned char little[8] = {3, 7, 0, 0, 2, 0, 0, 0};  // 8 + 16 bytes
    const unsigned char big[8] = {3, 7, 0, 0, 0, 0, 0, 2};
    // Times 8 this is 0x200000200 bytes, which cut to 32 bits would be just 512; expecting refused
    // rather than incomplete catches such a wrap.
    const unsigned char huge[8] = {3, 7, 0, 0, 0x40, 0, 0, 0x40};  // 0x40000040 units either way
    // Little-endian 0x1fff is 8191 units, so the whole message is 65536 bytes and must still be
    // accepted.
    const unsigned char limit[8] = {3, 7, 0, 0, 0xff, 0x1f, 0, 0};  // 8 + 65528 bytes
    struct Case {
        const unsigned char* header;
        // The available count includes the header: two units need 8 + 16 = 24 bytes, so 23 is
        // incomplete.
        size_t peeked, available;
        bool big_endian;
        IceFrame expected;
    } cases[] = {
        {little, 0, 0, false, IceFrame::incomplete},
        {little, 5, 5, false, IceFrame::incomplete},
        {little, 8, 23, false, IceFrame::incomplete},
        {little, 8, 24, false, IceFrame::ready},
        {little, 8, 100, false, IceFrame::ready},
        {big, 8, 23, true, IceFrame::incomplete},
        {big, 8, 24, true, IceFrame::ready},
        // Read in the wrong order, the length would be 0x02000000 units.
        {big, 8, 24, false, IceFrame::refused},
        {huge, 8, 8, false, IceFrame::refused},
        // Only what was peeked counts, whatever more is waiting.
        {huge, 4, 100, false, IceFrame::incomplete},
        {huge, 7, 100, true, IceFrame::incomplete},
        {huge, 8, 8, true, IceFrame::refused},
        {limit, 8, shell::kMaxIceMessage, false, IceFrame::ready},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::check_ice_frame(c.header, c.peeked, c.available, c.big_endian), c.expected)
            << "peeked " << c.peeked << " available " << c.available << " big " << c.big_endian;
}

}  // namespace
