#pragma once
// Decides whether a crashed web process is reloaded: yes, unless it has
// crashed too often lately. Then the shell shows a message with Retry.

#include <chrono>
#include <deque>

namespace shell {

class CrashLimiter {
public:
    using Clock = std::chrono::steady_clock;

    CrashLimiter(int max_crashes = 3, Clock::duration window = std::chrono::seconds(30))
        : max_crashes_(max_crashes), window_(window) {}

    // Records a crash at `now`; true when the page should be reloaded.
    bool should_reload(Clock::time_point now) {
        crashes_.push_back(now);
        while (!crashes_.empty() && now - crashes_.front() > window_) crashes_.pop_front();
        return static_cast<int>(crashes_.size()) < max_crashes_;
    }
    // The user asked to try again: start counting afresh.
    void reset() { crashes_.clear(); }

private:
    int max_crashes_;
    Clock::duration window_;
    std::deque<Clock::time_point> crashes_;
};

}  // namespace shell
