#include "shell/recovery/retry_schedule.h"

#include <algorithm>

namespace shell {

std::chrono::seconds RetrySchedule::next_delay() {
    // 2 << 5 is already past a minute; stop doubling there so nothing overflows.
    const int shift = std::min(tries_, 5);
    ++tries_;
    return std::min(kFirst * (1 << shift), kLongest);
}

}  // namespace shell
