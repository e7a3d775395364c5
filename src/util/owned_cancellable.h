#pragma once
// A cancellable for the asynchronous calls that an object starts. The object
// holds it; when the object goes, the calls are cancelled, so a reply that
// comes later is told so and never reaches the object that went.

#include <gio/gio.h>

#include "util/glib_holders.h"

namespace util {

class OwnedCancellable {
public:
    OwnedCancellable() : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
    OwnedCancellable(OwnedCancellable&&) noexcept = default;
    OwnedCancellable& operator=(OwnedCancellable&& other) noexcept {
        cancel();
        cancellable_ = std::move(other.cancellable_);
        return *this;
    }
    ~OwnedCancellable() { cancel(); }

    GCancellable* get() const { return cancellable_.get(); }
    void cancel() {
        if (cancellable_) g_cancellable_cancel(cancellable_.get());
    }

private:
    GObjectPtr<GCancellable> cancellable_;
};

}  // namespace util
