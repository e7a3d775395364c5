#pragma once
// Taking part in the session's end where the session manager speaks XSMP
// (KDE's and others'; found through SESSION_MANAGER, on X11 and Wayland
// alike). GNOME's manager offers XSMP as well: when it is on the bus, its own
// protocol (SessionManagerClient) is spoken instead, never both.
//
// The connection is opened on a thread of its own: opening waits for the
// manager's replies, and a manager that never answers must not hold up the
// program. From then on it is read from the main loop, one whole message at
// a time. SaveYourself saves now and answers at once; Die ends the run as a
// close would. Nothing the manager sends or fails to send is shown to the
// user; at most a debug message.

#include <gio/gio.h>

#include <memory>

#include "shell/session/session_end_handlers.h"
#include "shell/session/xsmp_session.h"

namespace shell {

class XsmpClient {
public:
    using Handlers = SessionEndHandlers;

    // Main thread. `bus` may be null (no bus).
    XsmpClient(GDBusConnection* bus, Handlers handlers);
    ~XsmpClient();
    XsmpClient(const XsmpClient&) = delete;
    XsmpClient& operator=(const XsmpClient&) = delete;

    // Main thread, at the end of the run while the main loop still exists:
    // leaves the session. Nothing of the connection is used after it.
    void finish();

    // For the connection's callbacks, on the main thread.
    struct Opening;  // shared with the thread that opens the connection
    void adopt(void* connection);  // an SmcConn, now ours
    void handle_message(XsmpMessage message);

private:
    static void on_gnome_owner(GObject* bus, GAsyncResult* result, gpointer self);
    void start_opening();
    void watch_input();
    // Reads one message if all of it has come; drops the connection when it
    // is gone or the manager sends what no manager sends.
    void read_ready_messages();
    void drop_connection(bool close);
    void remove_sources();

    Handlers handlers_;
    XsmpConversation conversation_;
    GDBusConnection* bus_;                 // the shell's shared connection; outlives us
    GCancellable* cancellable_ = nullptr;  // owned
    std::shared_ptr<Opening> opening_;
    void* connection_ = nullptr;  // SmcConn, owned: closed by finish()
    unsigned input_watch_ = 0;
    unsigned retry_ = 0;
    unsigned incomplete_checks_ = 0;
    bool finished_ = false;
};

}  // namespace shell
