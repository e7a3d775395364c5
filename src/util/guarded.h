#pragma once
// The one guard for code that GLib, GTK, WebKit or a worker pool calls: an
// exception must never unwind into C frames, which would end the program.

#include <cstdio>
#include <exception>

namespace util {

// Runs `body`; anything it throws is reported on standard error with `where`
// and swallowed. Returns whether `body` ran to its end.
template <typename Body>
bool run_guarded(const char* where, Body&& body) noexcept {
    try {
        body();
        return true;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "casement: %s failed: %s\n", where, error.what());
    } catch (...) {
        std::fprintf(stderr, "casement: %s failed\n", where);
    }
    return false;
}

}  // namespace util
