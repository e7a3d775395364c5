#pragma once
// Reading an XSMP manager's connection from the main loop, one whole message
// at a time: ICE reads a message with blocking reads, so it is handed one
// only once all of it has come. The messages reach the callbacks that the
// connection was opened with.

#include <functional>

#include "shell/session/gtk/ice_sm.h"
#include "util/owned_source.h"
#include "util/non_copyable.h"
#include "util/owned_source.h"

namespace shell {

class XsmpReader : util::NonCopyable {
public:
    // How the connection ended: it failed, or the manager sent what no
    // manager sends (close it), or ICE has closed and freed it itself.
    enum class End { close, closed_by_ice };

    // Main thread. `connection` outlives the reader. `ended` runs once, from
    // the main loop, as the last thing the reader does: it may destroy the
    // reader.
    XsmpReader(SmcConn connection, std::function<void(End)> ended);

private:
    void watch_input();
    void read_ready_messages();
    void end(End how);

    SmcConn connection_;
    std::function<void(End)> ended_;
    util::OwnedSource input_;
    util::OwnedSource retry_;  // a message that has come in part, looked at again
    unsigned incomplete_checks_ = 0;
};

}  // namespace shell
