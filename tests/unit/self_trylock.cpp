#include "self_trylock.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> count{0};
}

// Takes the place of the C library's function in this test program.
extern "C" int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    using Trylock = int (*)(pthread_mutex_t*);
    static const Trylock real = reinterpret_cast<Trylock>(dlsym(RTLD_NEXT, "pthread_mutex_trylock"));
    // glibc keeps the owner's thread id; recursive mutexes may be relocked.
    const bool recursive = (mutex->__data.__kind & 3) == PTHREAD_MUTEX_RECURSIVE_NP;
    if (!recursive && mutex->__data.__owner == gettid()) ++count;
    return real(mutex);
}

namespace testing_support {

int self_trylocks() { return count.load(); }

}  // namespace testing_support
