#pragma once
// A base for types that own something by identity: a connection, a watch, a
// registered pointer. Copying one would give two owners.

namespace util {

class NonCopyable {
protected:
    NonCopyable() = default;
    ~NonCopyable() = default;

public:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace util
