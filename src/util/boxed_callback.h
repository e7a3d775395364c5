#pragma once
// A C++ callable handed to a C API as user data with a destroy notify. The
// box owns the callable until hand_over(); from then on the API owns it and
// frees it through destroy() (or destroy_closure() for GClosureNotify).

#include <glib-object.h>

#include <memory>
#include <utility>

namespace util {

template <typename F>
class Boxed {
public:
    explicit Boxed(F callable) : callable_(std::make_unique<F>(std::move(callable))) {}

    F* get() const { return callable_.get(); }
    // Pass the result with destroy (or destroy_closure) in the same call.
    gpointer hand_over() { return callable_.release(); }

    static F& from(gpointer data) { return *static_cast<F*>(data); }
    static void destroy(gpointer data) { delete static_cast<F*>(data); }
    static void destroy_closure(gpointer data, GClosure*) { destroy(data); }

private:
    std::unique_ptr<F> callable_;
};

}  // namespace util
