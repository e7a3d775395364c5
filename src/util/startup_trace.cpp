#include "util/startup_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace util {
namespace {

long long launch_ns() {
    static const long long value = [] {
        const char* text = std::getenv("CASEMENT_TRACE_T0");
        return text ? std::atoll(text) : 0LL;
    }();
    return value;
}

}  // namespace

bool startup_trace_enabled() { return launch_ns() > 0; }

void trace_stage(const char* stage) {
    if (!startup_trace_enabled()) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec - launch_ns();
    // Milliseconds with two decimals, in integers: the locale's separator
    // must not reach the tools that read these lines.
    const long long hundredths = ns / 10000;
    std::fprintf(stderr, "casement-trace: %s %lld.%02lld\n", stage, hundredths / 100, hundredths % 100);
}

}  // namespace util
