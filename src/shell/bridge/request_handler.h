#pragma once
// The decisions of the page bridge for one request: origin, invoke key,
// policy, routing. Plain C++; the transports feed it and carry the answer.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "config/configuration_record.h"
#include "shell/bridge/bridge_directory.h"
#include "shell/bridge/command_invocation.h"

namespace shell {

struct CommandRequest {
    std::string key;
    Payload payload;
    std::string page_url;       // the committed top-level document's, never as the page claims
    std::string webview_label;  // taken on the native side
    std::string window_label;
    std::string invoke_key;
    // The engine says the request comes from the document at `page_url`
    // itself, not from a frame or from a document that has been replaced.
    bool from_committed_document = false;
};

class RequestHandler {
public:
    // Writes the one line about a wrong invoke key; standard error by default.
    using Warn = std::function<void(const char* line)>;

    // `directory` finds the plug-ins; it outlives the handler.
    RequestHandler(std::shared_ptr<const config::ConfigurationRecord> record,
                   std::string invoke_key, const BridgeDirectory& directory, Warn warn = nullptr);

    // Answers through `responder`, now or later from a worker. Returns false
    // when the request was dropped for a wrong invoke key: then nothing is
    // answered and one line goes to standard error.
    bool handle_command_request(CommandRequest request, std::shared_ptr<Responder> responder);

    // Compares a request's invoke key with ours; a mismatch is reported on
    // standard error (without either key). A flood of them is reported once
    // a second with its count: a page must not be able to fill the log, or
    // block the main thread on a full pipe.
    bool check_invoke_key(const std::string& key);

private:
    std::shared_ptr<const config::ConfigurationRecord> record_;
    std::string invoke_key_;
    const BridgeDirectory& directory_;
    Warn warn_;
    std::chrono::steady_clock::time_point last_warning_{};
    bool warned_ = false;
    unsigned long unreported_ = 0;
    config::ContentSchemes schemes_;
    config::Url content_address_;
    // A page sends its requests from one URL: classify it once.
    std::string last_page_url_;
    config::PageOrigin last_origin_;
    bool has_last_origin_ = false;
};

}  // namespace shell
