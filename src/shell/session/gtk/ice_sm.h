#pragma once
// The thin layer over ICE and libSM that the XSMP client stands on: SIGPIPE
// held back while they write, their process-ending error handlers replaced,
// the connection's one owner, and our properties in libSM's form. ICE and
// libSM are used only by this folder's xsmp_* files, which include this.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <signal.h>

#include <type_traits>

#include "shell/session/xsmp_session.h"
#include "util/non_copyable.h"
#include "util/owned.h"

namespace shell {

// A manager may vanish between two of our writes: ICE writes to its socket
// with plain write(), and SIGPIPE would end the program. The signal is held
// back on this thread while one lives, and one raised meanwhile is taken.
class QuietPipe : util::NonCopyable {
public:
    QuietPipe();
    ~QuietPipe();

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool was_pending_ = false;
};

// ICE's and libSM's own handlers end the process on a broken connection or a
// malformed message. A manager is not worth that: the connection is dropped
// when its read reports the failure. Any thread; once is enough.
void install_error_handlers_once();

// Leaves the session at once, quietly, without ICE's shutdown negotiation.
void close_sm_connection(SmcConn connection);
using SmConnection = util::Owned<std::remove_pointer_t<SmcConn>, close_sm_connection>;

// The descriptor that the manager's messages come in on.
int sm_connection_fd(SmcConn connection);

void set_sm_properties(SmcConn connection, const XsmpProperties& properties);

}  // namespace shell
