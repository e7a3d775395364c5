#pragma once
// RAII holders for GLib and GObject ownership rules. One holder per rule:
// adopt (take over a reference we were given), ref (add our own), ref-sink
// (claim a floating reference).

#include <glib-object.h>

#include <memory>
#include <utility>

namespace util {

template <typename T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr ref(T* object) {
        return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
    }
    static GObjectPtr ref_sink(T* object) {
        return GObjectPtr(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
    }

    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_) g_object_unref(object_);
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    T* release() { return std::exchange(object_, nullptr); }
    void reset() { GObjectPtr().swap(*this); }
    void swap(GObjectPtr& other) noexcept { std::swap(object_, other.object_); }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GFreeDeleter {
    void operator()(void* memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;
// Other memory that is ours to g_free(): an array whose elements we borrow.
template <typename T>
using GFreePtr = std::unique_ptr<T, GFreeDeleter>;

struct GStrvDeleter {
    void operator()(char** strv) const { g_strfreev(strv); }
};
using GStrvPtr = std::unique_ptr<char*, GStrvDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

// Adopts a GVariant reference that is ours to drop (call replies, g_variant_get's
// "v" and "@" results, child values); never a floating one.
struct GVariantDeleter {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

// Attaches `value` to `object` under `key`: from then on the object owns it,
// and deletes it when it is finalized or when the key is set again. Returns
// the attached value, which lives as long as the object keeps it.
template <typename T>
T* attach_data(gpointer object, const char* key, std::unique_ptr<T> value) {
    T* attached = value.release();
    g_object_set_data_full(G_OBJECT(object), key, attached,
                           [](gpointer data) { delete static_cast<T*>(data); });
    return attached;
}

// Collects a GError out-parameter: `call(..., err.out())`, then test `err`.
class GErrorSlot {
public:
    GError** out() { return &raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    const GError* operator->() const { return raw_; }
    const char* message() const { return raw_ ? raw_->message : ""; }
    bool matches(GQuark domain, int code) const { return g_error_matches(raw_, domain, code); }
    ~GErrorSlot() {
        if (raw_) g_error_free(raw_);
    }

private:
    GError* raw_ = nullptr;
};

}  // namespace util
