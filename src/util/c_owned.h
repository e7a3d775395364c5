#pragma once
// A C library's object that only its library's release function frees, where
// no holder of glib_holders.h fits: a key file, a list, a Pango attribute
// list, a boxed GDK colour. The type names the function, so every holder of
// one kind frees it the same way:
//
//     util::COwned<PangoAttrList, pango_attr_list_unref> list(pango_attr_list_new());

#include <memory>

namespace util {

template <auto Release>
struct ReleaseWith {
    template <typename T>
    void operator()(T* object) const {
        Release(object);
    }
};

template <typename T, auto Release>
using COwned = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace util
