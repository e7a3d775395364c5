#pragma once
// A signal handler owned by its holder: disconnected when the holder goes or
// is reset, and never reaching for an object that was finalized first (the
// object is held weakly). Movable, so that a part keeps its connections in a
// member, where a reader sees what it is connected to.

#include <glib-object.h>

#include <memory>
#include <utility>

#include "util/weak_object.h"

namespace util {

class SignalConnection {
public:
    SignalConnection() = default;
    // `id` as g_signal_connect() returned it for `instance`.
    SignalConnection(gpointer instance, gulong id)
        : object_(id ? std::make_unique<WeakObject<GObject>>(G_OBJECT(instance)) : nullptr), id_(id) {}
    SignalConnection(SignalConnection&& other) noexcept
        : object_(std::move(other.object_)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::move(other.object_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~SignalConnection() { reset(); }

    void reset() {
        if (id_ && object_)
            if (auto object = object_->get()) g_signal_handler_disconnect(object.get(), id_);
        id_ = 0;
        object_.reset();
    }
    explicit operator bool() const { return id_ != 0; }

private:
    std::unique_ptr<WeakObject<GObject>> object_;  // a WeakObject does not move
    gulong id_ = 0;
};

}  // namespace util
