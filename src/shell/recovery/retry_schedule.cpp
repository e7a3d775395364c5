#include "shell/recovery/retry_schedule.h"

#include <algorithm>

namespace shell {

std::chrono::seconds RetrySchedule::next_delay() {
    // 2 << 5 is already past a minute; stop doubling there so nothing overflows.
    const int shift = std::min(tries_, 5);
    ++tries_;
    const auto delay = std::min(kFirst * (1 << shift), kLongest);
    due_ = clock_->now() + delay;
    return delay;
}

}  // namespace shell
