#pragma once
// Taking part in the desktop session's end, where a session manager speaks
// GNOME's client protocol (org.gnome.SessionManager) on the session bus. The
// program registers as a client at start; when the session manager asks
// whether the session may end (QueryEndSession) it saves and agrees, and
// when the session ends (EndSession, or Stop) it ends the run as a close
// would, answering EndSession once the normal end has saved.
//
// Without a session manager on the bus nothing happens: the look-up is
// asynchronous and never starts a service.

#include <gio/gio.h>

#include <string>

#include "shell/session/session_end_handlers.h"
#include "util/non_copyable.h"
#include "util/owned_cancellable.h"

namespace shell {

class SessionManagerClient : util::NonCopyable {
public:
    using Handlers = SessionEndHandlers;

    // Main thread. `bus` may be null (no bus).
    SessionManagerClient(GDBusConnection* bus, std::string app_id, std::string startup_id,
                         Handlers handlers);
    ~SessionManagerClient();

    // Main thread, at the end of the run, after everything has been saved:
    // answers an EndSession, and leaves the session.
    void finish();

private:
    void register_with(std::string manager);
    static void on_registered(GObject* bus, GAsyncResult* result, gpointer self);
    static void on_signal(GDBusConnection*, const char* sender, const char* path,
                          const char* interface, const char* signal, GVariant* parameters,
                          gpointer self);
    void respond(bool synchronously);

    GDBusConnection* bus_;  // the shell's shared connection; outlives us
    std::string app_id_;
    std::string startup_id_;
    Handlers handlers_;
    util::OwnedCancellable calls_;  // the look-up and the registration
    std::string manager_;                  // its unique name
    std::string client_path_;              // set once registered
    unsigned subscription_ = 0;
    bool end_requested_ = false;
    bool finished_ = false;
};

}  // namespace shell
