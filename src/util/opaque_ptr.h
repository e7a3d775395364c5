#pragma once
// Owns an object whose type its owner does not see. The maker, where the
// type is whole, binds how the object is destroyed, so an owner needs only a
// declaration of the type: a window holds its error view so, without the
// view's code.

#include <memory>
#include <utility>

namespace util {

template <typename T>
class OpaquePtr {
public:
    OpaquePtr() = default;
    // Only where T is a complete type.
    template <typename... Args>
    static OpaquePtr make(Args&&... args) {
        return OpaquePtr(new T(std::forward<Args>(args)...));
    }

    T* get() const { return held_.get(); }
    T* operator->() const { return held_.get(); }
    T& operator*() const { return *held_; }
    explicit operator bool() const { return held_ != nullptr; }
    void reset() { held_.reset(); }

private:
    explicit OpaquePtr(T* object) : held_(object, [](T* gone) { delete gone; }) {}
    std::unique_ptr<T, void (*)(T*)> held_{nullptr, nullptr};
};

}  // namespace util
