// The thin layer over ICE and libSM: see ice_sm.h.
#include "shell/session/gtk/ice_sm.h"

#include <glib.h>
#include <pthread.h>

#include <iterator>
#include <string>
#include <vector>

namespace shell {

// Wraps the ICE and libSM calls that could otherwise end or stall the program. A QuietPipe on the
// stack blocks SIGPIPE for the calling thread, and both closing the connection and sending the
// properties hold one while the library writes. The replacement error handlers are process-wide
// and at most log, so callers learn of a broken connection from a status or a failed read.
QuietPipe::QuietPipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE already pending here was not raised under this guard, so the destructor leaves it.
    // With nested guards, that leaves an outer guard's signal for the outer one to take.
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
}

QuietPipe::~QuietPipe() {
    sigset_t pending;
    sigpending(&pending);
    if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
        // A zero timeout makes this a poll. The signal has to be taken before the old mask
        // returns, or unblocking would deliver it.
        const timespec now{};
        sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

namespace {

void ignore_io_error(IceConn) {}
void log_ice_error(IceConn, Bool, int, unsigned long, int error_class, int severity, IcePointer) {
    g_debug("session manager: ICE error %d (severity %d)", error_class, severity);
}
void log_sm_error(SmcConn, Bool, int, unsigned long, int error_class, int severity, SmPointer) {
    g_debug("session manager: XSMP error %d (severity %d)", error_class, severity);
}

}  // namespace

void install_error_handlers_once() {
    // Initialising a local static runs the lambda once, even when threads race; latecomers wait
    // until the handlers are in place.
    static const bool installed = [] {
        IceSetIOErrorHandler(ignore_io_error);
        IceSetErrorHandler(log_ice_error);
        SmcSetErrorHandler(log_sm_error);
        return true;
    }();
    (void)installed;
}

void close_sm_connection(SmcConn connection) {
    QuietPipe quiet;
    // Must come before the close, which would otherwise negotiate with the peer instead of just
    // closing.
    IceSetShutdownNegotiation(SmcGetIceConnection(connection), False);
    SmcCloseConnection(connection, 0, nullptr);
}

int sm_connection_fd(SmcConn connection) {
    return IceConnectionNumber(SmcGetIceConnection(connection));
}

// The values live in `properties`; the lists point into it.
void set_sm_properties(SmcConn connection, const XsmpProperties& properties) {
    auto value = [](const std::string& text) {
        // Borrows the text without copying; the length leaves out the terminating null, so "1234"
        // gives 4.
        return SmPropValue{static_cast<int>(text.size()), const_cast<char*>(text.data())};
    };
    std::vector<SmPropValue> restart, clone;
    for (const auto& word : properties.restart_command) restart.push_back(value(word));
    for (const auto& word : properties.clone_command) clone.push_back(value(word));
    SmPropValue program = value(properties.program);
    SmPropValue user = value(properties.user_id);
    SmPropValue process = value(properties.process_id);
    // A local copy, because SmPropValue wants a mutable pointer and `properties` is const.
    unsigned char hint = properties.restart_style_hint;
    SmPropValue style{1, &hint};
    auto property = [](const char* name, const char* type, std::vector<SmPropValue>& values) {
        return SmProp{const_cast<char*>(name), const_cast<char*>(type),
                      static_cast<int>(values.size()), values.data()};
    };
    SmProp list[] = {
        property(SmRestartCommand, SmLISTofARRAY8, restart),
        property(SmCloneCommand, SmLISTofARRAY8, clone),
        SmProp{const_cast<char*>(SmProgram), const_cast<char*>(SmARRAY8), 1, &program},
        SmProp{const_cast<char*>(SmUserID), const_cast<char*>(SmARRAY8), 1, &user},
        SmProp{const_cast<char*>(SmProcessID), const_cast<char*>(SmARRAY8), 1, &process},
        SmProp{const_cast<char*>(SmRestartStyleHint), const_cast<char*>(SmCARD8), 1, &style},
    };
    // libSM takes an array of pointers to properties, not the array itself.
    SmProp* pointers[std::size(list)];
    for (size_t i = 0; i < std::size(list); ++i) pointers[i] = &list[i];
    QuietPipe quiet;
    SmcSetProperties(connection, static_cast<int>(std::size(list)), pointers);
}

}  // namespace shell
