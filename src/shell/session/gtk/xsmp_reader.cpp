// Reading an XSMP manager's connection from the main loop: see xsmp_reader.h.
#include "shell/session/gtk/xsmp_reader.h"

#include <X11/ICE/ICEconn.h>
#include <errno.h>
#include <glib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <chrono>
#include <utility>

namespace shell {
namespace {
// A message that has come in part: looked at again this often, and given
// up (with the connection) after this many looks.
constexpr std::chrono::milliseconds kIncompleteRetry{50};
constexpr unsigned kIncompleteLimit = 100;
}  // namespace

XsmpReader::XsmpReader(SmcConn connection, std::function<void(End)> ended)
    : connection_(connection), ended_(std::move(ended)) {
    watch_input();
}

void XsmpReader::end(End how) {
    input_.reset();
    retry_.reset();
    // Called from a local: the owner may destroy the reader, and `ended_` with it.
    std::exchange(ended_, nullptr)(how);
}

void XsmpReader::watch_input() {
    if (input_) return;
    input_ = util::OwnedSource::fd_watch(sm_connection_fd(connection_),
                                  static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                  [this](GIOCondition) {
                                      read_ready_messages();
                                      // Ended, if need be, by the call above.
                                      return true;
                                  });
}

void XsmpReader::read_ready_messages() {
    IceConn ice = SmcGetIceConnection(connection_);
    const int fd = IceConnectionNumber(ice);
    unsigned char header[kIceHeaderSize];
    const ssize_t peeked = recv(fd, header, sizeof header, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (peeked <= 0) {
        g_debug("session manager: the connection is gone");
        end(End::close);
        return;
    }
    int available = 0;
    if (ioctl(fd, FIONREAD, &available) != 0) available = static_cast<int>(peeked);
    const bool sender_big_endian = (G_BYTE_ORDER == G_BIG_ENDIAN) != (ice->swap != 0);
    switch (check_ice_frame(header, static_cast<size_t>(peeked), static_cast<size_t>(available),
                            sender_big_endian)) {
        case IceFrame::refused:
            g_debug("session manager: a message no manager sends; leaving the session");
            end(End::close);
            return;
        case IceFrame::incomplete:
            if (++incomplete_checks_ > kIncompleteLimit) {
                g_debug("session manager: a message never completed; leaving the session");
                end(End::close);
                return;
            }
            // Looked at again shortly instead of on input, which would spin
            // on the part that is there.
            input_.reset();
            if (!retry_)
                retry_ = util::OwnedSource::timeout(kIncompleteRetry, [this] {
                    retry_.reset();  // so that a look that finds it incomplete again waits again
                    read_ready_messages();
                    return false;
                });
            return;
        case IceFrame::ready:
            break;
    }
    incomplete_checks_ = 0;
    IceProcessMessagesStatus status;
    {
        QuietPipe quiet;
        status = IceProcessMessages(ice, nullptr, nullptr);
    }
    if (status == IceProcessMessagesIOError) {
        g_debug("session manager: the connection failed");
        end(End::close);
        return;
    }
    if (status == IceProcessMessagesConnectionClosed) {
        end(End::closed_by_ice);
        return;
    }
    watch_input();
}

}  // namespace shell
