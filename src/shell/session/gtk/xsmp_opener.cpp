// Opening the connection to an XSMP manager off the main thread: see xsmp_opener.h.
#include "shell/session/gtk/xsmp_opener.h"

#include <glib.h>
#include <pthread.h>

#include <system_error>
#include <thread>
#include <utility>

#include "util/boxed_callback.h"
#include "util/owned.h"

namespace shell {
namespace {

// The opening and, once open, the connection: owned by the opening thread,
// then by the main loop's idle callback, which hands the connection over.
struct HeldOpening {
    std::shared_ptr<XsmpOpening> opening;
    SmConnection connection;
};

void deliver(SmPointer data, XsmpMessage message) {
    auto* opening = static_cast<XsmpOpening*>(data);
    if (!opening->handed_over) {
        opening->early.push_back(message);
        return;
    }
    if (opening->receiver) opening->receiver->handle_message(message);
}

void on_save_yourself(SmcConn, SmPointer data, int, Bool, int, Bool) {
    deliver(data, XsmpMessage::save_yourself);
}
void on_die(SmcConn, SmPointer data) { deliver(data, XsmpMessage::die); }
void on_save_complete(SmcConn, SmPointer data) { deliver(data, XsmpMessage::save_complete); }
void on_shutdown_cancelled(SmcConn, SmPointer data) {
    deliver(data, XsmpMessage::shutdown_cancelled);
}

// Main loop: the connection goes to the receiver, or closes with `held`.
gboolean hand_over(gpointer data) {
    HeldOpening& held = util::Boxed<HeldOpening>::from(data);
    XsmpReceiver* receiver = nullptr;
    {
        std::lock_guard lock(held.opening->mutex);
        receiver = held.opening->receiver;
        held.opening->handed_over = true;
    }
    if (receiver) receiver->adopt(std::move(held.connection));
    return G_SOURCE_REMOVE;
}

void open_on_this_thread(HeldOpening held) {
    pthread_setname_np(pthread_self(), "xsmp-open");
    XsmpOpening* opening = held.opening.get();
    SmcCallbacks callbacks{};
    callbacks.save_yourself.callback = on_save_yourself;
    callbacks.save_yourself.client_data = opening;
    callbacks.die.callback = on_die;
    callbacks.die.client_data = opening;
    callbacks.save_complete.callback = on_save_complete;
    callbacks.save_complete.client_data = opening;
    callbacks.shutdown_cancelled.callback = on_shutdown_cancelled;
    callbacks.shutdown_cancelled.client_data = opening;
    char* client_id = nullptr;
    char error[256] = "";
    {
        QuietPipe quiet;
        // No previous ID: a restart runs the plain command (see xsmp_session.h).
        held.connection = SmConnection(SmcOpenConnection(
            opening->network_ids.data(), opening, SmProtoMajor, SmProtoMinor,
            SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask |
                SmcShutdownCancelledProcMask,
            &callbacks, nullptr, &client_id, sizeof error, error));
    }
    const util::MallocPtr<char> registered_as(client_id);
    if (!held.connection) {
        g_debug("session manager: no XSMP connection: %s", error);
        return;
    }
    g_debug("session manager: registered as %s", registered_as ? registered_as.get() : "");
    // The main thread takes the connection over; the lock orders what this
    // thread did before it.
    { std::lock_guard lock(opening->mutex); }
    util::Boxed<HeldOpening> boxed(std::move(held));
    g_idle_add_full(G_PRIORITY_DEFAULT, hand_over, boxed.hand_over(),
                    util::Boxed<HeldOpening>::destroy);
}

}  // namespace

void open_xsmp_connection(std::shared_ptr<XsmpOpening> opening) {
    install_error_handlers_once();
    try {
        std::thread(open_on_this_thread, HeldOpening{std::move(opening), {}}).detach();
    } catch (const std::system_error& error) {
        g_debug("session manager: no thread to open the connection on: %s", error.what());
    }
}

}  // namespace shell
