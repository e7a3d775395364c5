#pragma once
// A pointer that owns what a C API handed over and gives it back through that
// API's own release function, for the types that glib_holders.h does not
// cover: `util::Owned<GUri, g_uri_unref>`,
// `util::Owned<WebKitUserScript, webkit_user_script_unref>`, a C library's
// handle closed by its own function. Released once, when the holder goes; a
// null pointer is not released. Instantiated where the library is used, so
// that its headers stay there. Memory a C library gives us to free() is held
// by `MallocPtr`.

#include <cstdlib>
#include <memory>

namespace util {

template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* value) const {
        Release(value);
    }
};

template <typename T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

struct MallocDeleter {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T, MallocDeleter>;

}  // namespace util
