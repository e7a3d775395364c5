#pragma once
// A session bus of the test's own: a private dbus-daemon, started with the
// holder and stopped with it (or by stop()), and connections to it.

#include <gio/gio.h>

#include <string>

#include "util/glib_holders.h"

namespace testing_support {

class PrivateBus {
public:
    // A daemon that cannot start fails the test; address() is then empty.
    PrivateBus();
    ~PrivateBus() { stop(); }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    // A new client connection, registered with the bus; null when it fails.
    util::GObjectPtr<GDBusConnection> connect() const;
    // Ends the daemon (and waits for it); its connections see it go.
    void stop();

private:
    util::GObjectPtr<GSubprocess> daemon_;
    std::string address_;
};

// Asks the bus for `name` on `connection`: true once it is the name's owner.
bool request_name(GDBusConnection* connection, const char* name);

}  // namespace testing_support
