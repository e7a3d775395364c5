#pragma once
// What one page may put on the desktop. A title and a body that a
// notification can show: longer ones are cut at a character boundary, with
// "…" at the end. And at most a few notifications a second from one page:
// three at once, then two a second; the rest are dropped, so that a loop in
// a page cannot flood the desktop or its notification server.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "util/clock.h"

namespace shell {

// In characters. A summary is one line or two; a body a few paragraphs.
inline constexpr std::size_t kMaxNotificationSummary = 300;
inline constexpr std::size_t kMaxNotificationBody = 3000;

struct NotificationText {
    std::string summary;
    std::string body;
};

// Valid UTF-8, within the lengths above.
NotificationText bounded_notification_text(std::string summary, std::string body);

// A token bucket: each notification costs kEvery of credit, which builds up
// with time up to kBurst notifications' worth.
class NotificationRate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kBurst = 3;
    static constexpr std::chrono::milliseconds kEvery{500};

    // The credit builds up on `clock`, which outlives the rate.
    explicit NotificationRate(const util::Clock& clock = util::steady_clock()) : clock_(&clock) {}

    // Whether a notification now may be shown; counts it when it may.
    bool admit() { return admit(clock_->now()); }
    // The same at a given time, as the clock would read.
    bool admit(Clock::time_point now);

private:
    const util::Clock* clock_;
    Clock::duration credit_ = kBurst * kEvery;
    std::optional<Clock::time_point> last_;
};

}  // namespace shell
