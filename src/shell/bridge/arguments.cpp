/*
 * Reads single arguments out of a command's payload and turns a wrong shape into an error text
 * that names both key and command. The typed readers go through member, which separates three
 * outcomes: an error for raw bytes, a null pointer for absence, and a pointer to the value found.
 * The optional readers then check the type, and required_string_argument builds on the string one,
 * adding only that absence is an error.
 */
#include "shell/bridge/arguments.h"

#include <limits>

namespace shell {
namespace {

// Scalars appear with their value, as in number -1 or string "abc", where dump adds the quotes.
// Arrays and objects are only named, which keeps their contents out of the error text.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean ") + (value.get<bool>() ? "true" : "false");
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "number " + value.dump();
        case Json::value_t::string: return "string " + value.dump();
        case Json::value_t::array: return "an array";
        case Json::value_t::object: return "an object";
        default: return "an unsupported value";
    }
}

// The member `key` of a JSON payload, or nullptr when it is absent or null.
// Raw bytes give an error.
util::Result<const Json*> member(const Payload& payload, const std::string& key,
                                 const std::string& command) {
    if (std::holds_alternative<std::vector<uint8_t>>(payload))
        return util::Error{invalid_args_text(
            key, command,
            "command " + command + " expected a value for key " + key +
                " but the IPC call used a bytes payload")};
    const Json& json = std::get<Json>(payload);
    // A payload that is a bare null or a list has no members, so any key counts as absent, not as
    // an error.
    if (!json.is_object()) return static_cast<const Json*>(nullptr);
    auto found = json.find(key);
    if (found == json.end() || found->is_null()) return static_cast<const Json*>(nullptr);
    // Points into the payload, so it holds only while the caller's payload lives unchanged.
    return &*found;
}

}  // namespace

std::string invalid_args_text(const std::string& key, const std::string& command,
                              const std::string& detail) {
    return "invalid args `" + key + "` for command `" + command + "`: " + detail;
}

util::Result<std::optional<std::string>> optional_string_argument(const Payload& payload,
                                                                  const std::string& key,
                                                                  const std::string& command) {
    auto value = member(payload, key, command);
    if (!value) return value.error();
    // The test above is for an error; this one is for the null pointer that means absence.
    if (!*value) return std::optional<std::string>();
    if (!(*value)->is_string())
        return util::Error{invalid_args_text(key, command,
                                             "expected a string, found " + describe(**value))};
    return std::optional<std::string>((*value)->get<std::string>());
}

util::Result<std::string> required_string_argument(const Payload& payload, const std::string& key,
                                                   const std::string& command) {
    auto value = optional_string_argument(payload, key, command);
    if (!value) return value.error();
    if (!*value)
        return util::Error{
            invalid_args_text(key, command, "command " + command + " missing required key " + key)};
    return std::move(**value);
}

util::Result<std::optional<uint32_t>> optional_u32_argument(const Payload& payload,
                                                            const std::string& key,
                                                            const std::string& command) {
    auto value = member(payload, key, command);
    if (!value) return value.error();
    if (!*value) return std::optional<uint32_t>();
    const Json& json = **value;
    // The parser stores non-negative integers as unsigned, so parsed arguments are accepted here.
    if (json.is_number_unsigned() && json.get<uint64_t>() <= std::numeric_limits<uint32_t>::max())
        return std::optional<uint32_t>(static_cast<uint32_t>(json.get<uint64_t>()));
    // Accepts integers stored as signed. Unsigned values over the limit also get this far and
    // fail: 4294967296 is above the maximum, and 18446744073709551615 reads as -1. A float such as
    // 1.0 fails both tests.
    if (json.is_number_integer() && json.get<int64_t>() >= 0 &&
        json.get<int64_t>() <= std::numeric_limits<uint32_t>::max())
        return std::optional<uint32_t>(static_cast<uint32_t>(json.get<int64_t>()));
    return util::Error{invalid_args_text(
        key, command, "expected an integer from 0 to 4294967295, found " + describe(json))};
}

}  // namespace shell
