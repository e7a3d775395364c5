#pragma once
// Taking part in the session's end where the session manager speaks XSMP
// (KDE's and others'; found through SESSION_MANAGER, on X11 and Wayland
// alike). GNOME's manager offers XSMP as well: when it is on the bus, its own
// protocol (SessionManagerClient) is spoken instead, never both.
//
// The connection is opened on a thread of its own (xsmp_opener), then read
// from the main loop one whole message at a time (xsmp_reader). SaveYourself
// saves now and answers at once; Die ends the run as a close would. Nothing
// the manager sends or fails to send is shown to the user; at most a debug
// message.

#include <gio/gio.h>

#include <memory>

#include "shell/session/session_end_handlers.h"
#include "util/non_copyable.h"
#include "util/owned_cancellable.h"

namespace shell {

class XsmpClient : util::NonCopyable {
public:
    using Handlers = SessionEndHandlers;

    // Main thread. `bus` may be null (no bus).
    XsmpClient(GDBusConnection* bus, Handlers handlers);
    ~XsmpClient();

    // Main thread, at the end of the run while the main loop still exists:
    // leaves the session. Nothing of the connection is used after it.
    void finish();

private:
    class Session;  // the conversation with the manager; libSM's types stay in the .cpp

    util::OwnedCancellable look_up_;    // whether GNOME's manager is on the bus
    std::unique_ptr<Session> session_;  // null without a manager, and once finished
};

}  // namespace shell
