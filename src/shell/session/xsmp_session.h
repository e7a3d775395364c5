#pragma once
// The plain half of taking part in an X session manager's end of session
// (XSMP, over ICE): whether to speak it at all, what the program tells the
// manager about itself, what each of the manager's messages asks of us, and
// when a message that has come in part-way may be read without blocking.
// No libSM here; the glue is xsmp_client.

#include <cstddef>
#include <string>
#include <vector>

namespace shell {

// GNOME's manager speaks XSMP too: a client speaks one protocol, and GNOME's
// own when its manager is on the bus.
enum class SessionProtocol { none, gnome, xsmp };
SessionProtocol choose_session_protocol(const char* session_manager_variable,
                                        bool gnome_manager_on_bus);

// The properties the protocol asks every client for. One instance runs per
// session, so a clone is the program itself, and the program keeps nothing
// per session (its window state is the user's, in its own file): a restart
// runs the same command, with no client ID to carry.
struct XsmpProperties {
    std::string program;
    std::vector<std::string> restart_command;
    std::vector<std::string> clone_command;
    std::string user_id;
    std::string process_id;
    // SmRestartIfRunning: open at the session's end, open again at the next
    // login. Never a restart after a crash or a close (the user's choice).
    unsigned char restart_style_hint;
};
XsmpProperties xsmp_properties(const std::string& program_path, const std::string& user_name,
                               long process_id);

// What the manager's messages ask. The program never asks to interact or for
// a second phase, so any such message is answered at once and the manager is
// never left waiting for us.
enum class XsmpStep { save_now, save_yourself_done, interact_done, end_run };
enum class XsmpMessage { save_yourself, save_yourself_phase2, interact, die, save_complete,
                         shutdown_cancelled };

class XsmpConversation {
public:
    std::vector<XsmpStep> on(XsmpMessage message);

private:
    bool ending_ = false;  // a Die has come: a second one does nothing
};

// An ICE message is an 8-byte header whose last four bytes give the length
// of what follows in 8-byte units, in the sender's byte order. The library
// reads a message with blocking reads, so it is handed one only once the
// whole message is there; what no manager sends (a message larger than
// kMaxIceMessage) ends the connection instead.
constexpr std::size_t kIceHeaderSize = 8;
constexpr std::size_t kMaxIceMessage = 64 * 1024;
enum class IceFrame { incomplete, ready, refused };
IceFrame check_ice_frame(const unsigned char* peeked, std::size_t peeked_size,
                         std::size_t available, bool sender_big_endian);

}  // namespace shell
