#pragma once
// A watch on a file descriptor that its owner holds, like util::OwnedSource
// for a timeout: `ready` runs on the thread-default main context while the
// descriptor has one of `conditions`, until it returns false or the holder
// goes. The holder keeps a reference to the GSource, never its id.

#include <glib.h>

#include <functional>

#include "util/unique_handle.h"

namespace util {

namespace detail {
void destroy_source(GSource* source);
}

class FdWatch {
public:
    // Runs guarded: an exception ends the watch.
    using Ready = std::function<bool(GIOCondition)>;

    FdWatch() = default;
    static FdWatch watch(int fd, GIOCondition conditions, Ready ready,
                         int priority = G_PRIORITY_DEFAULT);

    // Whether the watch still runs.
    bool pending() const { return source_ && !g_source_is_destroyed(source_.get()); }
    explicit operator bool() const { return pending(); }
    void reset() { source_.reset(); }

private:
    UniqueHandle<GSource*, detail::destroy_source> source_;
};

}  // namespace util
