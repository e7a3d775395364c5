#pragma once
// One owner for a C library's handle that is closed by a function of its own
// (a connection, a session): `UniqueHandle<Handle, Close>` calls `Close` on
// the handle when its holder goes, unless the handle was released first.
// Instantiated where the library is used, so that its headers stay there.
// Memory a C library gives us to free() is held by `MallocPtr`.

#include <cstdlib>
#include <memory>
#include <utility>

namespace util {

template <typename Handle, auto Close>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, Handle{})) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        UniqueHandle(std::move(other)).swap(*this);
        return *this;
    }
    ~UniqueHandle() {
        if (handle_ != Handle{}) Close(handle_);
    }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != Handle{}; }
    // For a handle that its library has already closed: ours no longer.
    Handle release() { return std::exchange(handle_, Handle{}); }
    void reset() { UniqueHandle().swap(*this); }
    void swap(UniqueHandle& other) noexcept { std::swap(handle_, other.handle_); }

private:
    Handle handle_{};
};

struct MallocDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T, MallocDeleter>;

}  // namespace util
