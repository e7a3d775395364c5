#pragma once
// Start-up timestamps for the benchmarks. Off unless CASEMENT_TRACE_T0 holds
// the launcher's CLOCK_MONOTONIC time in nanoseconds; then each stage writes
// "casement-trace: <stage> <milliseconds since launch>" to standard error.

namespace util {

bool startup_trace_enabled();
void trace_stage(const char* stage);

}  // namespace util
