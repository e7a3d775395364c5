// The XSMP client: which protocol to speak, and the conversation with the
// manager once the connection is ours (see xsmp_client.h).
#include "shell/session/gtk/xsmp_client.h"

#include <unistd.h>

#include <optional>
#include <string>

#include "shell/session/gnome_manager_lookup.h"
#include "shell/session/gtk/ice_sm.h"
#include "shell/session/gtk/xsmp_opener.h"
#include "shell/session/gtk/xsmp_reader.h"
#include "shell/session/xsmp_session.h"
#include "util/glib_holders.h"

namespace shell {

// Main thread. Owns the connection and its reader once it has come; while it
// is being opened, the opening thread knows it through `opening_`.
class XsmpClient::Session final : public XsmpReceiver {
public:
    Session(Handlers handlers, std::string network_ids)
        : handlers_(std::move(handlers)), opening_(std::make_shared<XsmpOpening>()) {
        opening_->receiver = this;
        opening_->network_ids = std::move(network_ids);
    }
    ~Session() {
        std::lock_guard lock(opening_->mutex);
        opening_->receiver = nullptr;
    }

    const std::string& network_ids() const { return opening_->network_ids; }
    void open() { open_xsmp_connection(opening_); }

    void adopt(SmConnection connection) override {
        connection_ = std::move(connection);
        util::GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
        set_sm_properties(connection_.get(),
                          xsmp_properties(program ? program.get() : g_get_prgname(),
                                          g_get_user_name(), static_cast<long>(getpid())));
        for (XsmpMessage message : std::exchange(opening_->early, {})) handle_message(message);
        reader_ = std::make_unique<XsmpReader>(connection_.get(), [this](XsmpReader::End end) {
            if (end == XsmpReader::End::closed_by_ice) connection_.release();
            reader_.reset();
            connection_.reset();
        });
    }

    void handle_message(XsmpMessage message) override {
        for (XsmpStep step : conversation_.on(message)) {
            switch (step) {
                case XsmpStep::save_now:
                    if (handlers_.save_now) handlers_.save_now();
                    break;
                case XsmpStep::save_yourself_done: {
                    QuietPipe quiet;
                    SmcSaveYourselfDone(connection_.get(), True);
                    break;
                }
                case XsmpStep::interact_done: {
                    QuietPipe quiet;
                    SmcInteractDone(connection_.get(), False);
                    break;
                }
                case XsmpStep::end_run:
                    if (handlers_.end) handlers_.end();
                    break;
            }
        }
    }

private:
    Handlers handlers_;
    XsmpConversation conversation_;
    std::shared_ptr<XsmpOpening> opening_;
    SmConnection connection_;              // closed after its reader has gone
    std::unique_ptr<XsmpReader> reader_;   // while the connection is open
};

XsmpClient::XsmpClient(GDBusConnection* bus, Handlers handlers) {
    const char* variable = g_getenv("SESSION_MANAGER");
    if (choose_session_protocol(variable, false) != SessionProtocol::xsmp) return;
    session_ = std::make_unique<Session>(std::move(handlers), variable);
    // GNOME's manager on the bus speaks for the session (and registers us
    // through its own protocol).
    look_up_gnome_session_manager(bus, look_up_.get(), [this](std::optional<std::string> owner) {
        if (choose_session_protocol(session_->network_ids().c_str(), owner.has_value()) ==
            SessionProtocol::xsmp)
            session_->open();
    });
}

XsmpClient::~XsmpClient() { finish(); }

void XsmpClient::finish() {
    look_up_.cancel();
    session_.reset();
}

}  // namespace shell
