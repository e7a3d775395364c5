#pragma once
// Start-up timestamps for the benchmarks. Off unless CASEMENT_TRACE_T0 holds
// the launcher's CLOCK_MONOTONIC time in nanoseconds; then each stage writes
// "casement-trace: <stage> <milliseconds since launch>" to standard error.

namespace util {

bool startup_trace_enabled();
void trace_stage(const char* stage);

// When traced: from now on, a thread of its own notes when the engine's
// processes first appear below this one ("network-process", "sandbox",
// "sandbox-bus-proxy", "web-process"), polling every millisecond until the web
// process is there, for at most 20 s. Only once; call it after the environment
// is set, as it starts a thread.
void trace_child_processes();

}  // namespace util
