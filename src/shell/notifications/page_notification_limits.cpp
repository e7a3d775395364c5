/*
 * Cuts notification text to its limits and meters notifications by a credit that time refills.
 */
#include "shell/notifications/page_notification_limits.h"

#include <algorithm>

#include "util/utf8.h"

namespace shell {

NotificationText bounded_notification_text(std::string summary, std::string body) {
    return {util::bounded_utf8(std::move(summary), kMaxNotificationSummary),
            util::bounded_utf8(std::move(body), kMaxNotificationBody)};
}

bool NotificationRate::admit(Clock::time_point now) {
    // A clock that went back gives no credit.
    if (last_ && now > *last_)
        credit_ = std::min<Clock::duration>(credit_ + (now - *last_), kBurst * kEvery);
    // Moves on even when the call is then refused: the elapsed time is already in the credit and
    // must not count twice.
    if (!last_ || now > *last_) last_ = now;
    if (credit_ < kEvery) return false;
    credit_ -= kEvery;
    return true;
}

}  // namespace shell
