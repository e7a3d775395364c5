#pragma once
// A pointer that owns what a C API handed over and gives it back through that
// API's own release function, for the types that glib_holders.h does not
// cover: `util::Owned<GUri, g_uri_unref>`,
// `util::Owned<WebKitUserScript, webkit_user_script_unref>`. Released once,
// when the holder goes; a null pointer is not released.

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

}  // namespace util
