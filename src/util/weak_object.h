#pragma once
// A weak reference to a GObject: it does not keep the object alive, and reads
// as empty once the object has been finalized (on any thread).

#include <glib-object.h>

#include "util/glib_holders.h"
#include "util/non_copyable.h"

namespace util {

template <typename T>
class WeakObject : NonCopyable {
public:
    explicit WeakObject(T* object = nullptr) { g_weak_ref_init(&ref_, object); }
    ~WeakObject() { g_weak_ref_clear(&ref_); }

    // A strong reference while the object lives, for as long as it is held.
    GObjectPtr<T> get() const { return GObjectPtr<T>::adopt(static_cast<T*>(g_weak_ref_get(&ref_))); }

private:
    mutable GWeakRef ref_;
};

}  // namespace util
