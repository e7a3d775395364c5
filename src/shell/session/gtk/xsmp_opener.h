#pragma once
// Opening the connection to an XSMP manager on a thread of its own, and
// handing it to the main thread. Opening waits for the manager's replies,
// and a manager that never answers must not hold up the program.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/session/gtk/ice_sm.h"
#include "shell/session/xsmp_session.h"

namespace shell {

// Who takes the connection, and its messages, on the main thread.
class XsmpReceiver {
public:
    virtual void adopt(SmConnection connection) = 0;
    virtual void handle_message(XsmpMessage message) = 0;

protected:
    ~XsmpReceiver() = default;
};

// Shared by the receiver and the opening thread.
struct XsmpOpening {
    std::mutex mutex;
    XsmpReceiver* receiver = nullptr;  // null once it has finished or gone
    std::string network_ids;           // SESSION_MANAGER
    // Messages that came while the opening thread waited for the manager's
    // replies; the receiver answers them once it has the connection.
    std::vector<XsmpMessage> early;
    bool handed_over = false;  // from then on, callbacks run on the main thread
};

// Main thread. Opens on a new thread; the connection comes to the receiver
// through the main loop, or is closed if the receiver has gone by then.
// Without a manager or a thread, nothing comes (a debug message says why).
void open_xsmp_connection(std::shared_ptr<XsmpOpening> opening);

}  // namespace shell
