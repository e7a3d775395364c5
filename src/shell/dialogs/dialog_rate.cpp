/*
 * Keeps the latest dismissal times and turns them into a verdict for the next dialog.
 */
#include "shell/dialogs/dialog_rate.h"

namespace shell {

DialogRate::Verdict DialogRate::opening(Clock::time_point now) {
    if (stopped_) return Verdict::Refuse;
    if (dismissals_.size() < static_cast<std::size_t>(kDismissals)) return Verdict::Show;
    // A clock that went back counts as no time at all.
    const auto oldest = dismissals_.front();
    // With dismissals at 0, 5 and 12 s, a dialog at 20 s carries the offer and one at 21 s does
    // not.
    return now <= oldest || now - oldest <= kWithin ? Verdict::ShowWithStop : Verdict::Show;
}

void DialogRate::dismissed(Clock::time_point now, bool stop) {
    if (stop) stopped_ = true;
    dismissals_.push_back(now);
    while (dismissals_.size() > static_cast<std::size_t>(kDismissals)) dismissals_.pop_front();
}

void DialogRate::page_loaded() {
    dismissals_.clear();
    stopped_ = false;
}

}  // namespace shell
