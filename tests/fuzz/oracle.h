#pragma once
// What every target checks beside the crash check: a broken promise of the
// code under test stops the run with the promise's own words and the input.

#include <cstdio>
#include <cstdlib>

#define ORACLE(condition)                                                        \
    do {                                                                         \
        if (!(condition)) {                                                      \
            std::fprintf(stderr, "oracle failed: %s (%s:%d)\n", #condition,      \
                         __FILE__, __LINE__);                                    \
            std::abort();                                                        \
        }                                                                        \
    } while (false)
