/*
 * Turns window records into JSON and back, and moves that text to and from disk. Parsing is
 * event-driven: the JSON library calls StateReader, which tracks its nesting level, fills one
 * record at a time and stores it under its label once complete. Reading and writing files know
 * nothing of JSON; they pass whole strings and return errors as values. Both directions share one
 * table of field names, so written and accepted names can't drift apart.
 */
#include "window_state/state_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace window_state {
namespace {

// The order is also the order of values in an array record, and scalar() picks type and range by
// index: 0-1 are unsigned sizes, 2-5 signed positions, 6-9 booleans. Moving a name means changing
// those branches too.
constexpr const char* kFieldNames[10] = {"width",  "height",  "x",       "y",         "prev_x",
                                         "prev_y", "maximized", "visible", "decorated", "fullscreen"};

util::Error os_error(const std::string& what, int error) {
    return util::Error{what + ": " + std::strerror(error) + " (os error " + std::to_string(error) + ")"};
}

// SAX reader of the accepted form.
class StateReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // Holds the records finished so far, even after a failure; parse_states hands it out only when
    // the whole parse succeeded.
    WindowStateCache states;
    std::string error;

    bool null() override { return scalar(Kind::Null, 0, 0); }
    bool boolean(bool value) override { return scalar(Kind::Bool, value, 0); }
    bool number_integer(number_integer_t value) override { return scalar(Kind::Int, 0, value); }
    // The parser reports non-negative integers here and negative ones through number_integer.
    // Values above the int64_t maximum are refused before the cast, which could turn them
    // negative, unless they belong to an ignored member.
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return skipping() || fail("integer out of range");
        return scalar(Kind::Int, 0, static_cast<int64_t>(value));
    }
    // A known field refuses even 800.0, since the parser reports it as a float; under an unknown
    // member it is ignored.
    bool number_float(number_float_t, const string_t&) override {
        return skipping() || fail("numbers must be integers");
    }
    bool string(string_t&) override { return skipping() || fail("unexpected string"); }
    bool binary(binary_t&) override { return fail("unexpected binary value"); }

    // An object is the top level at depth 0, a record at depth 1, and at depth 2 only acceptable
    // as the value of an unknown member. While skipping, only the nesting is counted: for {"a":
    // [1]} skip_depth_ goes 1, 2, 1, 0, and normal reading then resumes.
    bool start_object(std::size_t) override {
        if (skip_depth_) return ++skip_depth_, true;
        if (depth_ == 0) return ++depth_, true;
        if (depth_ == 1) return begin_record(false);
        if (depth_ == 2 && in_object_record_ && current_field_ < 0) return skip_value_start();
        return fail("unexpected object");
    }
    bool end_object() override {
        if (skip_depth_) return end_skip();
        if (depth_ == 2) return end_record();
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (skip_depth_) return ++skip_depth_, true;
        if (depth_ == 1) return begin_record(true);
        if (depth_ == 2 && in_object_record_ && current_field_ < 0) return skip_value_start();
        return fail(depth_ == 0 ? "the top level must be an object" : "unexpected array");
    }
    bool end_array() override {
        if (skip_depth_) return end_skip();
        return end_record();
    }
    bool key(string_t& key) override {
        if (skip_depth_) return true;
        if (depth_ == 1) {
            label_ = key;
            return true;
        }
        // -1 marks an unknown member, whose value is then ignored. Duplicates are refused only for
        // known fields.
        current_field_ = -1;
        for (int i = 0; i < 10; ++i)
            if (key == kFieldNames[i]) current_field_ = i;
        if (current_field_ >= 0 && seen_[current_field_])
            return fail(std::string("field ") + kFieldNames[current_field_] + " appears twice");
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) override {
        if (error.empty()) error = "at byte " + std::to_string(position) + ": " + e.what();
        return false;
    }

private:
    enum class Kind { Null, Bool, Int };

    // Keeps the first reason. The false result, passed back by the callback, makes the parser
    // stop.
    bool fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    bool skipping() const { return skip_depth_ > 0 || (depth_ == 2 && in_object_record_ && current_field_ < 0); }
    bool skip_value_start() {
        skip_depth_ = 1;
        return true;
    }
    bool end_skip() {
        --skip_depth_;
        return true;
    }
    // Resets everything left from the previous record, above all seen_: otherwise a field missing
    // here could pass as present because an earlier record had it.
    bool begin_record(bool as_array) {
        depth_ = 2;
        in_object_record_ = !as_array;
        record_ = WindowState{};
        std::fill(std::begin(seen_), std::end(seen_), false);
        next_index_ = 0;
        current_field_ = -1;
        return true;
    }
    // A record is stored only when all fields were seen, so the defaults of WindowState never
    // stand in for a missing one. A short array fails here too: with three values, the error names
    // "y".
    bool end_record() {
        if (depth_ != 2) return fail("unexpected end");
        for (int i = 0; i < 10; ++i)
            if (!seen_[i]) return fail(std::string("record \"") + label_ + "\" lacks " + kFieldNames[i]);
        if (!in_object_record_ && next_index_ != 10) return fail("a record array needs ten values");
        states[label_] = record_;  // the last record of a label wins
        depth_ = 1;
        return true;
    }

    // Takes every null, boolean and integer value. The field comes from the last key in an object
    // record, or from the running position in an array record; its index then decides the required
    // kind, the range and the destination.
    bool scalar(Kind kind, bool flag, int64_t number) {
        if (skip_depth_) return true;
        if (depth_ != 2) return fail(depth_ == 0 ? "the top level must be an object" : "a record must be an object or array");
        int field;
        if (in_object_record_) {
            if (current_field_ < 0) return true;  // an unknown member's value
            field = current_field_;
            current_field_ = -1;
        } else {
            if (next_index_ >= 10) return fail("a record array needs ten values");
            field = next_index_++;
        }
        seen_[field] = true;
        if (field >= 6) {
            if (kind != Kind::Bool) return fail(std::string(kFieldNames[field]) + " must be a boolean");
            bool* target[] = {&record_.maximized, &record_.visible, &record_.decorated, &record_.fullscreen};
            *target[field - 6] = flag;
            return true;
        }
        if (kind != Kind::Int) return fail(std::string(kFieldNames[field]) + " must be an integer");
        if (field < 2) {
            // The range is checked in 64 bits before narrowing: a width of 4294967296 would
            // otherwise be stored as 0.
            if (number < 0 || number > std::numeric_limits<uint32_t>::max())
                return fail(std::string(kFieldNames[field]) + " out of range");
            (field == 0 ? record_.width : record_.height) = static_cast<uint32_t>(number);
            return true;
        }
        if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
            return fail(std::string(kFieldNames[field]) + " out of range");
        // Index 4, for example, gives target[2], which is prev_x.
        int32_t* target[] = {&record_.x, &record_.y, &record_.prev_x, &record_.prev_y};
        *target[field - 2] = static_cast<int32_t>(number);
        return true;
    }

    int depth_ = 0;  // 0 before the top object, 1 inside it, 2 inside a record
    int skip_depth_ = 0;
    bool in_object_record_ = false;
    std::string label_;
    WindowState record_;
    bool seen_[10] = {};
    int next_index_ = 0;
    int current_field_ = -1;
};

}  // namespace

std::optional<std::string> state_directory(const util::EnvLookup& env,
                                           const util::HomeLookup& passwd_home,
                                           const std::string& identifier) {
    auto config = util::config_dir(env, passwd_home);
    if (!config) return std::nullopt;
    return *config + "/" + identifier;
}

// The map is walked in label order, so equal states give identical text. StateWriter relies on
// that when it compares contents to avoid a needless write.
std::string serialize_states(const WindowStateCache& states) {
    // Fields in declaration order; dump(2) then gives the file's exact form.
    nlohmann::ordered_json file = nlohmann::ordered_json::object();
    for (const auto& [label, s] : states) {
        file[label] = {{kFieldNames[0], s.width},     {kFieldNames[1], s.height},
                       {kFieldNames[2], s.x},         {kFieldNames[3], s.y},
                       {kFieldNames[4], s.prev_x},    {kFieldNames[5], s.prev_y},
                       {kFieldNames[6], s.maximized}, {kFieldNames[7], s.visible},
                       {kFieldNames[8], s.decorated}, {kFieldNames[9], s.fullscreen}};
    }
    // Labels are UTF-8 (read back by a validating reader, or compiled in);
    // should one not be, it is written repaired rather than throwing.
    return file.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

util::Result<WindowStateCache> parse_states(std::string_view text) {
    StateReader reader;
    // The final true asks for strict parsing: anything but whitespace after the top-level object
    // is an error.
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                              nlohmann::json::input_format_t::json, true);
    if (!ok) return util::Error{"malformed window-state file: " + reader.error};
    return std::move(reader.states);
}

util::Result<std::string> read_state_file(const std::string& path) {
    // O_NONBLOCK: a FIFO planted at the path must not hang the start.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return os_error("cannot open " + path, errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        // errno is saved first because close() may overwrite it.
        int error = errno;
        close(fd);
        return os_error("cannot read " + path, error);
    }
    // Only a regular file of a sane size is read: a device such as /dev/zero
    // behind a link would otherwise be read until memory runs out.
    if (!S_ISREG(info.st_mode) || info.st_size > static_cast<off_t>(kMaxStateFileSize)) {
        close(fd);
        return util::Error{path + " is not a regular file of at most " +
                           std::to_string(kMaxStateFileSize) + " bytes"};
    }
    std::string contents;
    contents.reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            close(fd);
            return os_error("cannot read " + path, error);
        }
        // End of file decides when reading stops; the size from fstat only served for the early
        // check and the reservation.
        if (n == 0) break;
        contents.append(buffer, static_cast<size_t>(n));
        // The file may grow while it is read.
        if (contents.size() > kMaxStateFileSize) {
            close(fd);
            return util::Error{path + " is larger than " + std::to_string(kMaxStateFileSize) +
                               " bytes"};
        }
    }
    close(fd);
    return contents;
}

namespace {

// Returns success only once every byte was accepted by write(). The descriptor stays open either
// way, and closing it is the caller's job.
util::Result<void> write_all(int fd, const std::string& contents, const std::string& path) {
    size_t written = 0;
    while (written < contents.size()) {
        ssize_t n = write(fd, contents.data() + written, contents.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;  // interrupted by a signal: repeat
            return os_error("cannot write " + path, errno);
        }
        written += static_cast<size_t>(n);  // a partial write goes on with the rest
    }
    return util::success();
}

}  // namespace

util::Result<void> write_state_file(const std::string& directory, const std::string& file_name,
                                    const std::string& contents) {
    // A directory that already exists counts as success.
    if (g_mkdir_with_parents(directory.c_str(), 0777) != 0)
        return os_error("cannot create " + directory, errno);
    const std::string target = directory + "/" + file_name;
    uint64_t nonce = 0;
    // Without random bytes the process id serves as suffix. O_EXCL below makes a name clash an
    // error instead of overwriting another file.
    if (getrandom(&nonce, sizeof nonce, 0) != sizeof nonce) nonce = static_cast<uint64_t>(getpid());
    const std::string temporary = target + ".tmp-" + std::to_string(nonce);
    // 0666 here: the umask reduces it, as for any file the user creates.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return os_error("cannot create " + temporary, errno);
    auto written = write_all(fd, contents, temporary);
    // Synced before the rename, so that a crash can't leave the final name pointing at data that
    // never reached the disk. Each step runs only if the earlier ones succeeded, except close(),
    // which must run anyway to release the descriptor.
    if (written && fsync(fd) != 0) written = os_error("cannot sync " + temporary, errno);
    if (close(fd) != 0 && written) written = os_error("cannot close " + temporary, errno);
    if (written && rename(temporary.c_str(), target.c_str()) != 0)
        written = os_error("cannot replace " + target, errno);
    if (!written) {
        // Reached also when the rename failed, so no temporary file is left beside the target.
        unlink(temporary.c_str());
        return written;
    }
    // Make the rename itself durable.
    if (int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        // The result is ignored: the new file is already in place by now.
        fsync(dir);
        close(dir);
    }
    return util::success();
}

}  // namespace window_state
