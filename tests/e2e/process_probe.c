/* A library that the end-to-end tests preload into the program (LD_PRELOAD).
 *
 * - Every change of the environment that the program's own code makes after
 *   it has started a thread is reported on standard error as
 *   "probe: environment changed after a thread started: NAME". Threads that
 *   libraries start before main (WebKit's allocator has one) do not count.
 * - PROBE_SLOW_RENAME_MS=N holds every rename onto a file whose name ends in
 *   ".window-state.json" back by N milliseconds before it happens, so that a
 *   test can see what else the program does meanwhile.
 *
 * Built by the tests with: cc -shared -fPIC -o probe.so process_probe.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static atomic_int in_main;
static atomic_int threads_started;

static void* next(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) abort();
    return symbol;
}

typedef int (*main_fn)(int, char**, char**);
int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
    int (*real)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*) =
        next("__libc_start_main");
    atomic_store(&in_main, 1);
    return real(main, argc, argv, init, fini, rtld_fini, stack_end);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    int (*real)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) = next("pthread_create");
    if (atomic_load(&in_main)) atomic_fetch_add(&threads_started, 1);
    return real(thread, attributes, start, argument);
}

/* Whether the change comes from the program itself: the caller, or the caller
 * of GLib's g_setenv()/g_unsetenv(), lies in the main executable. */
static int called_by_program(void) {
    void* frames[5];
    int count = backtrace(frames, 5);
    for (int i = 2; i < count; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_fname &&
            strcmp(info.dli_fname, program_invocation_name) == 0)
            return 1;
    }
    return 0;
}

static void check(const char* name) {
    if (atomic_load(&threads_started) > 0 && called_by_program())
        fprintf(stderr, "probe: environment changed after a thread started: %s\n", name);
}

int setenv(const char* name, const char* value, int overwrite) {
    int (*real)(const char*, const char*, int) = next("setenv");
    check(name);
    return real(name, value, overwrite);
}

int unsetenv(const char* name) {
    int (*real)(const char*) = next("unsetenv");
    check(name);
    return real(name);
}

int putenv(char* assignment) {
    int (*real)(char*) = next("putenv");
    check(assignment);
    return real(assignment);
}

int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) = next("rename");
    const char* suffix = ".window-state.json";
    const char* delay = getenv("PROBE_SLOW_RENAME_MS");
    size_t length = strlen(to), suffix_length = strlen(suffix);
    if (delay && length >= suffix_length && strcmp(to + length - suffix_length, suffix) == 0) {
        long ms = atol(delay);
        struct timespec pause = {ms / 1000, (ms % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    return real(from, to);
}
