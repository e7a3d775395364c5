#include "shell/printing/print_rule.h"

#include <algorithm>

namespace shell {

PrintRule::PrintRule(std::vector<std::string> service_origins, const util::Clock& clock)
    : service_origins_(std::move(service_origins)), clock_(&clock) {}

void PrintRule::user_input(InputPlace place, Clock::time_point now) { input_ = {{place, now}}; }

PrintRule::Verdict PrintRule::page_print(const PrintRequest& request, Clock::time_point now) {
    if (open_) return Verdict::DialogOpen;
    // A page is its top-level origin, and whether the top document or one of
    // its frames printed: frames cannot make the service's page wait.
    const std::string page = (request.from_top_document ? "top " : "frame ") + request.top_origin;
    if (auto found = backoff_.find(page); found != backoff_.end() && now < found->second.until)
        return Verdict::Waiting;
    const bool service_page =
        request.from_top_document && !request.top_origin.empty() &&
        std::find(service_origins_.begin(), service_origins_.end(), request.top_origin) !=
            service_origins_.end();
    if (!service_page) {
        const InputPlace wanted = request.from_top_document ? InputPlace::TopDocument : InputPlace::Frame;
        const bool fresh = input_ && input_->first == wanted && now >= input_->second &&
                           now - input_->second <= kGestureLifetime;
        if (!fresh) return Verdict::NeedsGesture;
        input_.reset();  // one input, one dialog
    }
    open_ = Open{page};
    return Verdict::Allowed;
}

PrintRule::Verdict PrintRule::user_print() {
    if (open_) return Verdict::DialogOpen;
    open_ = Open{};
    return Verdict::Allowed;
}

void PrintRule::closed(bool cancelled, Clock::time_point now) {
    if (!open_) return;
    const std::optional<std::string> page = open_->page;
    open_.reset();
    if (!page) return;  // the user's own dialog holds no page back
    Backoff& backoff = backoff_[*page];
    if (!cancelled) {
        backoff = {};
        return;
    }
    const int shift = std::min(backoff.cancels, 4);  // 2 s << 4 = 32 s
    backoff.cancels = std::min(backoff.cancels + 1, 5);
    backoff.until = now + std::min<std::chrono::seconds>(kFirstWait * (1 << shift), kLongestWait);
}

}  // namespace shell
