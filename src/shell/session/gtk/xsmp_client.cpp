/*
 * Joins the XSMP session named by SESSION_MANAGER and turns the manager's messages into calls of
 * the save and end handlers. The constructor may first ask the bus for GNOME's manager;
 * start_opening() then connects on a separate thread, and on_opened() passes the connection to
 * adopt() on the main loop. After that, watch_input() and read_ready_messages() let ICE process
 * input, and its callbacks go through deliver() to handle_message(). The two threads share one
 * Opening, whose client pointer finish() clears, so a connection that opens too late is closed
 * instead of adopted.
 */
#include "shell/session/gtk/xsmp_client.h"

#include <X11/ICE/ICEconn.h>
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <errno.h>
#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "util/glib_holders.h"

namespace shell {

// Owned jointly by the client and by the HeldOpening that travels with the thread, because libSM
// keeps only a raw pointer to it as callback data.
struct XsmpClient::Opening {
    std::mutex mutex;
    XsmpClient* client = nullptr;  // null once the client has finished or gone
    std::string network_ids;
    // Messages that came while the opening thread waited for the manager's
    // replies; the main thread answers them once it has the connection.
    std::vector<XsmpMessage> early;
    bool handed_over = false;  // from then on, callbacks run on the main thread
};

namespace {

// A manager may vanish between two of our writes: ICE writes to its socket
// with plain write(), and SIGPIPE would end the program. The signal is held
// back on this thread while ICE runs, and one raised meanwhile is taken.
class QuietPipe {
public:
    // Notes whether a SIGPIPE was pending before, so that the destructor takes only one raised in
    // between.
    QuietPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    // The signal is taken while it is still blocked; restoring the mask first would deliver it.
    // The zero timeout makes sigtimedwait() poll instead of wait.
    ~QuietPipe() {
        sigset_t pending;
        sigpending(&pending);
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    sigset_t pipe_;
    sigset_t previous_;
    bool was_pending_ = false;
};

// ICE's and libSM's own handlers end the process on a broken connection or a
// malformed message. A manager is not worth that: the connection is dropped
// when its read reports the failure.
void ignore_io_error(IceConn) {}
void log_ice_error(IceConn, Bool, int, unsigned long, int error_class, int severity, IcePointer) {
    g_debug("session manager: ICE error %d (severity %d)", error_class, severity);
}
void log_sm_error(SmcConn, Bool, int, unsigned long, int error_class, int severity, SmPointer) {
    g_debug("session manager: XSMP error %d (severity %d)", error_class, severity);
}

// These handlers are process-wide, so the local static sets them once however many clients exist.
// start_opening() calls this before its thread can touch ICE.
void install_error_handlers_once() {
    static const bool installed = [] {
        IceSetIOErrorHandler(ignore_io_error);
        IceSetErrorHandler(log_ice_error);
        SmcSetErrorHandler(log_sm_error);
        return true;
    }();
    (void)installed;
}

// Messages that arrive inside SmcOpenConnection() run on the opening thread, where the client must
// not be touched, so they are queued for adopt(). After the hand-over the callbacks come from
// IceProcessMessages() on the main thread and go straight to the client.
void deliver(SmPointer data, XsmpMessage message) {
    auto* opening = static_cast<XsmpClient::Opening*>(data);
    if (!opening->handed_over) {
        opening->early.push_back(message);
        return;
    }
    if (opening->client) opening->client->handle_message(message);
}

// The kind of save, the shutdown flag, the interact style and the fast flag are all ignored: every
// request is handled alike.
void on_save_yourself(SmcConn, SmPointer data, int, Bool, int, Bool) {
    deliver(data, XsmpMessage::save_yourself);
}
void on_die(SmcConn, SmPointer data) { deliver(data, XsmpMessage::die); }
void on_save_complete(SmcConn, SmPointer data) { deliver(data, XsmpMessage::save_complete); }
void on_shutdown_cancelled(SmcConn, SmPointer data) {
    deliver(data, XsmpMessage::shutdown_cancelled);
}

// Passed from start_opening() to the thread and on to the idle source. Whoever ends the chain
// deletes it: start_opening() when no thread starts, open_connection() when no connection opens,
// otherwise the idle source's destroy notify. `connection` is non-null only while it is open and
// not yet adopted.
struct HeldOpening {
    std::shared_ptr<XsmpClient::Opening> opening;
    SmcConn connection = nullptr;
};

// With shutdown negotiation off, ICE closes at once instead of first asking the peer, so a silent
// manager cannot hold up the end of the run.
void close_connection(SmcConn connection) {
    QuietPipe quiet;
    IceSetShutdownNegotiation(SmcGetIceConnection(connection), False);
    SmcCloseConnection(connection, 0, nullptr);
}

// Runs on the main thread, as finish() does, so the client read under the lock cannot go away
// before adopt() is called. A null client means that finish() came first.
gboolean on_opened(gpointer data) {
    auto* held = static_cast<HeldOpening*>(data);
    XsmpClient* client = nullptr;
    {
        std::lock_guard lock(held->opening->mutex);
        client = held->opening->client;
        held->opening->handed_over = true;
    }
    if (client) {
        // The exchange leaves null behind, which tells the destroy notify that the connection has
        // a new owner and must not be closed there.
        client->adopt(std::exchange(held->connection, nullptr));
    } else {
        close_connection(held->connection);
        held->connection = nullptr;
    }
    return G_SOURCE_REMOVE;
}

gpointer open_connection(gpointer data) {
    auto* held = static_cast<HeldOpening*>(data);
    SmcCallbacks callbacks{};
    // Each callback gets the Opening, not the client: the client may be gone by the time the
    // manager answers.
    callbacks.save_yourself.callback = on_save_yourself;
    callbacks.save_yourself.client_data = held->opening.get();
    callbacks.die.callback = on_die;
    callbacks.die.client_data = held->opening.get();
    callbacks.save_complete.callback = on_save_complete;
    callbacks.save_complete.client_data = held->opening.get();
    callbacks.shutdown_cancelled.callback = on_shutdown_cancelled;
    callbacks.shutdown_cancelled.client_data = held->opening.get();
    char* client_id = nullptr;
    char error[256] = "";
    {
        QuietPipe quiet;
        // No previous ID: a restart runs the plain command (see xsmp_session.h).
        held->connection = SmcOpenConnection(
            held->opening->network_ids.data(), held->opening.get(), SmProtoMajor, SmProtoMinor,
            SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                SmcShutdownCancelledProcMask,
            &callbacks, nullptr, &client_id, sizeof error, error);
    }
    // The main thread is not told of a failure: connection_ simply stays null, which the client's
    // other methods treat as nothing to read or close.
    if (!held->connection) {
        g_debug("session manager: no XSMP connection: %s", error);
        delete held;
        return nullptr;
    }
    g_debug("session manager: registered as %s", client_id ? client_id : "");
    // libSM allocates the ID with malloc() and leaves it to the caller to free.
    std::free(client_id);
    // The main thread takes the connection over; the lock orders what this
    // thread did before it.
    { std::lock_guard lock(held->opening->mutex); }
    // The destroy notify runs when the source goes, whether or not on_opened() was ever called, so
    // an unadopted connection is still closed and `held` is freed once.
    g_idle_add_full(G_PRIORITY_DEFAULT, on_opened, held, [](gpointer data) {
        auto* held = static_cast<HeldOpening*>(data);
        if (held->connection) close_connection(held->connection);
        delete held;
    });
    return nullptr;
}

// The values live in `properties`; the lists point into it.
void set_properties(SmcConn connection, const XsmpProperties& properties) {
    // Copies nothing: the value points into the string, which must stay alive until
    // SmcSetProperties() returns. The cast is there because libSM's types lack const.
    auto value = [](const std::string& text) {
        return SmPropValue{static_cast<int>(text.size()), const_cast<char*>(text.data())};
    };
    std::vector<SmPropValue> restart, clone;
    for (const auto& word : properties.restart_command) restart.push_back(value(word));
    for (const auto& word : properties.clone_command) clone.push_back(value(word));
    SmPropValue program = value(properties.program);
    SmPropValue user = value(properties.user_id);
    SmPropValue process = value(properties.process_id);
    // A CARD8 property is a single byte passed by address, hence the local copy and the length of
    // 1.
    unsigned char hint = properties.restart_style_hint;
    SmPropValue style{1, &hint};
    // Takes the vector by reference because the SmProp points at its elements; those of a by-value
    // copy would be freed on return.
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
    // SmcSetProperties() takes an array of pointers to properties, not an array of properties.
    SmProp* pointers[std::size(list)];
    for (size_t i = 0; i < std::size(list); ++i) pointers[i] = &list[i];
    SmcSetProperties(connection, static_cast<int>(std::size(list)), pointers);
}

constexpr const char* kGnomeManager = "org.gnome.SessionManager";
// Limits the wait for the bus; a call that times out counts as GNOME's manager being absent.
constexpr int kCallTimeoutMs = 2000;
// A message that has come in part: looked at again this often, and given
// up (with the connection) after this many looks.
constexpr guint kIncompleteRetryMs = 50;
// 100 waits of 50 ms give a message about 5 s to complete.
constexpr unsigned kIncompleteLimit = 100;

}  // namespace

// Leaves the client idle, with opening_ null, when the variable does not call for XSMP. Otherwise
// opening starts at once without a bus, or after the bus has answered in on_gnome_owner().
XsmpClient::XsmpClient(GDBusConnection* bus, Handlers handlers)
    : handlers_(std::move(handlers)), bus_(bus) {
    const char* variable = g_getenv("SESSION_MANAGER");
    // Passing false asks what the variable alone decides; on_gnome_owner() asks again with the
    // bus's answer.
    if (choose_session_protocol(variable, false) != SessionProtocol::xsmp) return;
    opening_ = std::make_shared<Opening>();
    opening_->client = this;
    opening_->network_ids = variable;
    if (!bus_) {
        start_opening();
        return;
    }
    // GNOME's manager on the bus speaks for the session (and registers us
    // through its own protocol). Never starts a service.
    cancellable_ = g_cancellable_new();
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", kGnomeManager),
                           G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs,
                           cancellable_, on_gnome_owner, this);
}

XsmpClient::~XsmpClient() {
    finish();
    if (cancellable_) g_object_unref(cancellable_);
}

// A cancelled call returns before `data` is used, since the client may already be destroyed. Any
// other failure leaves `gnome` FALSE, so a bus that gives no answer does not keep the client from
// using XSMP.
void XsmpClient::on_gnome_owner(GObject* bus, GAsyncResult* result, gpointer data) {
    util::GErrorSlot error;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, error.out());
    if (!reply && error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<XsmpClient*>(data);
    gboolean gnome = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &gnome);
        g_variant_unref(reply);
    }
    if (choose_session_protocol(self->opening_->network_ids.c_str(), gnome) == SessionProtocol::xsmp)
        self->start_opening();
}

// The new HeldOpening takes its own share of opening_, so the thread can outlast the client. If no
// thread can be started, the client stays outside the session.
void XsmpClient::start_opening() {
    install_error_handlers_once();
    auto* held = new HeldOpening{opening_};
    GThread* thread = g_thread_try_new("xsmp-open", open_connection, held, nullptr);
    if (!thread) {
        delete held;
        return;
    }
    // Gives up only our reference; the thread runs on and is never joined, so a manager that does
    // not answer blocks nobody.
    g_thread_unref(thread);
}

// The order counts: the properties are sent first, so the manager has them before any answer to an
// early message, and input is watched only once the early messages are dealt with.
void XsmpClient::adopt(void* connection) {
    connection_ = connection;
    auto* sm = static_cast<SmcConn>(connection_);
    // Gives the path of the running executable; if the link cannot be read, the program name
    // stands in.
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    {
        QuietPipe quiet;
        set_properties(sm, xsmp_properties(program ? program : g_get_prgname(), g_get_user_name(),
                                           static_cast<long>(getpid())));
    }
    // The list is moved out before the loop. A handler may end the run and with it the connection,
    // so connection_ is checked before each message.
    for (XsmpMessage message : std::exchange(opening_->early, {})) {
        if (!connection_) return;
        handle_message(message);
    }
    watch_input();
}

// conversation_ decides which steps a message calls for and in what order; this only carries them
// out. QuietPipe covers just the ICE writes, so the handlers run with the thread's usual signal
// mask.
void XsmpClient::handle_message(XsmpMessage message) {
    for (XsmpStep step : conversation_.on(message)) {
        switch (step) {
            case XsmpStep::save_now:
                if (handlers_.save_now) handlers_.save_now();
                break;
            case XsmpStep::save_yourself_done: {
                QuietPipe quiet;
                // True reports the save as successful.
                SmcSaveYourselfDone(static_cast<SmcConn>(connection_), True);
                break;
            }
            case XsmpStep::interact_done: {
                QuietPipe quiet;
                // False means that the shutdown is not to be cancelled.
                SmcInteractDone(static_cast<SmcConn>(connection_), False);
                break;
            }
            case XsmpStep::end_run:
                if (handlers_.end) handlers_.end();
                break;
        }
    }
}

// Harmless to call again: an existing watch is kept, and without a connection nothing is set up.
void XsmpClient::watch_input() {
    if (input_watch_ || !connection_) return;
    const int fd = IceConnectionNumber(SmcGetIceConnection(static_cast<SmcConn>(connection_)));
    input_watch_ = g_unix_fd_add(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 [](int, GIOCondition, gpointer self) -> gboolean {
                                     auto* client = static_cast<XsmpClient*>(self);
                                     client->read_ready_messages();
                                     // Removed, if need be, by the call above.
                                     return G_SOURCE_CONTINUE;
                                 },
                                 this);
}

// IceProcessMessages() blocks until it has a whole message, which would freeze the main loop on a
// partial one. So the header is only peeked at first, and ICE gets to read once check_ice_frame()
// finds the message complete.
void XsmpClient::read_ready_messages() {
    auto* sm = static_cast<SmcConn>(connection_);
    if (!sm) return;
    IceConn ice = SmcGetIceConnection(sm);
    const int fd = IceConnectionNumber(ice);
    unsigned char header[kIceHeaderSize];
    const ssize_t peeked = recv(fd, header, sizeof header, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    // Zero means that the peer has closed its end; a negative result here is a real socket error.
    if (peeked <= 0) {
        g_debug("session manager: the connection is gone");
        drop_connection(true);
        return;
    }
    int available = 0;
    // Without a byte count, only the peeked bytes are known to be there.
    if (ioctl(fd, FIONREAD, &available) != 0) available = static_cast<int>(peeked);
    // `swap` is set when the peer's byte order differs from ours. On a little-endian machine with
    // swap set, false != true gives a big-endian sender; on a big-endian one, true != true gives a
    // little-endian sender.
    const bool sender_big_endian = (G_BYTE_ORDER == G_BIG_ENDIAN) != (ice->swap != 0);
    switch (check_ice_frame(header, static_cast<size_t>(peeked), static_cast<size_t>(available),
                            sender_big_endian)) {
        case IceFrame::refused:
            g_debug("session manager: a message no manager sends; leaving the session");
            drop_connection(true);
            return;
        case IceFrame::incomplete:
            // Looked at again shortly instead of on input, which would spin
            // on the part that is there.
            if (++incomplete_checks_ > kIncompleteLimit) {
                g_debug("session manager: a message never completed; leaving the session");
                drop_connection(true);
                return;
            }
            // The timer replaces the watch until the message is whole; watch_input() at the end of
            // this method puts the watch back.
            if (input_watch_) g_source_remove(std::exchange(input_watch_, 0));
            if (!retry_)
                retry_ = g_timeout_add(kIncompleteRetryMs, [](gpointer self) -> gboolean {
                    auto* client = static_cast<XsmpClient*>(self);
                    // Cleared before the call, which may need to start a new timer, and so that
                    // drop_connection() does not remove the source that is running now.
                    client->retry_ = 0;
                    client->read_ready_messages();
                    return G_SOURCE_REMOVE;
                }, this);
            return;
        case IceFrame::ready:
            break;
    }
    // The limit applies to each message afresh, not to the whole connection.
    incomplete_checks_ = 0;
    IceProcessMessagesStatus status;
    {
        QuietPipe quiet;
        status = IceProcessMessages(ice, nullptr, nullptr);
    }
    if (status == IceProcessMessagesIOError) {
        g_debug("session manager: the connection failed");
        drop_connection(true);
        return;
    }
    if (status == IceProcessMessagesConnectionClosed) {
        // ICE has freed the connection itself.
        drop_connection(false);
        return;
    }
    // Restores the watch if a partial message had removed it. If a handler dropped the connection
    // during processing, connection_ is null and no watch is made.
    watch_input();
}

// The sources go first, as they refer to the connection's socket. connection_ is cleared before
// closing, so a repeated call finds nothing to close. `close` is false only when ICE has already
// freed the connection.
void XsmpClient::drop_connection(bool close) {
    remove_sources();
    auto* sm = static_cast<SmcConn>(std::exchange(connection_, nullptr));
    if (sm && close) close_connection(sm);
}

void XsmpClient::remove_sources() {
    if (input_watch_) g_source_remove(std::exchange(input_watch_, 0));
    if (retry_) g_source_remove(std::exchange(retry_, 0));
}

// Runs once, although the destructor calls it too. Each stage of opening is covered: a pending bus
// call is cancelled, a thread still waiting will find no client in on_opened(), and an adopted
// connection is closed here.
void XsmpClient::finish() {
    if (finished_) return;
    finished_ = true;
    if (cancellable_) g_cancellable_cancel(cancellable_);
    if (opening_) {
        std::lock_guard lock(opening_->mutex);
        opening_->client = nullptr;
    }
    drop_connection(true);
}

}  // namespace shell
