/*
 * Checks saved window states on their way to disk and back: the exact text written, what the
 * parser takes and refuses, how files are replaced and read, and which directory is chosen.
 * kExample ties these together, as the text the writer must produce byte for byte, the reader must
 * accept and the disk tests use as contents. The parsing tests work on strings alone, while the
 * disk tests get a fresh temporary directory through a fixture that removes it afterwards.
 */
#include <gtest/gtest.h>

#include "fake_environment.h"
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "window_state/state_file.h"

namespace {

using window_state::WindowState;
using window_state::WindowStateCache;

// It ends in a line feed and the outer closing brace, with nothing after them. The writer test
// cuts off exactly those two characters to append a second record, so a changed ending breaks that
// case too.
const char* kExample =
    "{\n"
    "  \"main\": {\n"
    "    \"width\": 1280,\n"
    "    \"height\": 820,\n"
    "    \"x\": 320,\n"
    "    \"y\": 130,\n"
    "    \"prev_x\": 320,\n"
    "    \"prev_y\": 130,\n"
    "    \"maximized\": false,\n"
    "    \"visible\": true,\n"
    "    \"decorated\": false,\n"
    "    \"fullscreen\": false\n"
    "  }\n"
    "}";

// Whole strings are compared, so field order, indentation and the lack of a final line feed are
// all fixed here.
TEST(StateFileWriter, WritesTheExactForm) {
    // The values are positional, in the order of the members in kExample: the size, the position,
    // the previous position, then maximized, visible, decorated and fullscreen.
    const WindowState main{1280, 820, 320, 130, 320, 130, false, true, false, false};
    // Carries the outer closing brace that was cut from the example. The numbers are the 32-bit
    // limits: sizes are unsigned, up to 4294967295, and positions signed, from -2147483648 to
    // 2147483647.
    const std::string second_record =
        "  \"x/\\u0001\": {\n"
        "    \"width\": 0,\n"
        "    \"height\": 4294967295,\n"
        "    \"x\": -2147483648,\n"
        "    \"y\": -1,\n"
        "    \"prev_x\": 0,\n"
        "    \"prev_y\": 2147483647,\n"
        "    \"maximized\": true,\n"
        "    \"visible\": false,\n"
        "    \"decorated\": true,\n"
        "    \"fullscreen\": true\n"
        "  }\n"
        "}";
    const std::string example = kExample;
    // The lowest position is spelled -2147483647 - 1 in the cases because 2147483648 does not fit
    // an int; this way the whole expression stays one.
    struct Case {
        WindowStateCache states;
        std::string text;
    } cases[] = {
        {{{"main", main}}, example},
        {{}, "{}"},
        // A second entry: a comma and a line feed, the same indentation.
        {{{"main", main},
          {"x/\x01", WindowState{0, 4294967295u, -2147483647 - 1, -1, 0, 2147483647, true, false, true, true}}},
         example.substr(0, example.size() - 2) + ",\n" + second_record},
    };
    for (const auto& c : cases) EXPECT_EQ(window_state::serialize_states(c.states), c.text);
}

// A label that is not UTF-8 (none should reach the writer) must neither stop
// the save nor make the whole file unreadable at the next start.
TEST(StateFileWriter, ALabelThatIsNotUtf8KeepsTheFileReadable) {
    // Both labels get the same state, so only the label can make a difference.
    const WindowState main{1280, 820, 320, 130, 320, 130, false, true, false, false};
    std::string text;
    // The byte 0xff occurs in no valid UTF-8 text. The text is declared outside the macro because
    // it is parsed again below.
    ASSERT_NO_THROW(text = window_state::serialize_states({{"main", main}, {"bad\xff", main}}));
    auto back = window_state::parse_states(text);
    ASSERT_TRUE(back.ok()) << back.error().description;
    EXPECT_EQ(back->at("main"), main);
    // The second record must survive as well, but under which label is left open: only the count
    // is checked.
    EXPECT_EQ(back->size(), 2u);
}

TEST(StateFileWriter, EscapesLabelsAndWritesExtremes) {
    // The length of 16 covers the whole label: characters with a short escape, control characters
    // without one, a slash, 0x7f and one two-byte UTF-8 character.
    WindowStateCache states{
        {std::string("q\"b\\s/\x7f\b\t\n\f\r\x01\x1f\xc3\xa9", 16),
         WindowState{4294967295u, 0, -2147483647 - 1, 2147483647, -1, 0, true, false, true, true}}};
    std::string text = window_state::serialize_states(states);
    EXPECT_NE(text.find("\"q\\\"b\\\\s/\x7f\\b\\t\\n\\f\\r\\u0001\\u001f\xc3\xa9\": {"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"width\": 4294967295,"), std::string::npos);
    EXPECT_NE(text.find("\"x\": -2147483648,"), std::string::npos);
    EXPECT_NE(text.find("\"fullscreen\": true\n  }\n}"), std::string::npos);
    // Reading the text back must undo every escape and keep the extreme numbers, so the result
    // equals the input.
    auto back = window_state::parse_states(text);
    ASSERT_TRUE(back.ok()) << back.error().description;
    EXPECT_EQ(*back, states);
}

TEST(StateFileReader, AcceptsTheAcceptedForm) {
    // Members of an object record are matched by name, so the fullscreen that comes first in the
    // third case still lands in the last slot. An array record has no names: its ten values are
    // taken by position.
    struct Case {
        const char* name;
        const char* text;
        WindowStateCache expected;
    } cases[] = {
        {"written form", kExample, {{"main", {1280, 820, 320, 130, 320, 130, false, true, false, false}}}},
        {"empty object", " \t\r\n{ }\n", {}},
        {"any order, unknown members skipped",
         R"({"w":{"fullscreen":true,"extra":{"a":[1,{"b":null}]},"x":-5,"y":6,"prev_x":7,"prev_y":8,
             "width":1,"height":2,"maximized":true,"visible":false,"decorated":true,"more":1.5}})",
         {{"w", {1, 2, -5, 6, 7, 8, true, false, true, true}}}},
        {"array record", R"({"a":[1,2,3,4,5,6,true,false,true,false]})",
         {{"a", {1, 2, 3, 4, 5, 6, true, false, true, false}}}},
        {"unknown members of every kind skipped",
         R"({"w":{"n":1,"b":true,"z":null,"s":"text","big":18446744073709551615,"list":[1,[2]],
             "width":1,"height":2,"x":3,"y":4,"prev_x":5,"prev_y":6,"maximized":false,
             "visible":true,"decorated":false,"fullscreen":true}})",
         {{"w", {1, 2, 3, 4, 5, 6, false, true, false, true}}}},
        {"last record of a label wins",
         R"({"a":[1,2,3,4,5,6,true,true,true,true],"a":[9,9,9,9,9,9,false,false,false,false]})",
         {{"a", {9, 9, 9, 9, 9, 9, false, false, false, false}}}},
    };
    for (const auto& c : cases) {
        auto parsed = window_state::parse_states(c.text);
        // Must be an assertion that stops the test, since the parsed value is used next and exists
        // only on success.
        ASSERT_TRUE(parsed.ok()) << c.name << ": " << parsed.error().description;
        EXPECT_EQ(*parsed, c.expected) << c.name;
    }
}

TEST(StateFileReader, RejectsEveryViolation) {
    // Nine of the ten fields, without braces and without fullscreen, so that a case can complete
    // or spoil the record. The first ten characters are the width member and its comma, so
    // substr(10) starts at the height and lets a case put its own width in front.
    const char* good = R"("width":1,"height":2,"x":3,"y":4,"prev_x":5,"prev_y":6,"maximized":false,"visible":true,"decorated":true)";
    // With "fullscreen":false as the last member this gives a valid record, so what a case changes
    // or adds beyond that is the reason for its refusal.
    auto record = [&](const std::string& last) { return std::string("{\"m\":{") + good + "," + last + "}}"; };
    // The numbers out of range lie just past the limits: 4294967296 and -1 for a size, 2147483648
    // and -2147483649 for a position. For a size, 1.0 and 1e2 are refused although their values
    // are whole.
    const std::string cases[] = {
        "",
        "[]",
        "null",
        "{\"m\":1}",
        "{\"m\":\"x\"}",
        record("\"fullscreen\":false") + " x",
        record("\"fullscreen\":false") + "{}",
        record("\"fullscreen\":0"),
        record("\"fullscreen\":null"),
        std::string("{\"m\":{") + good + "}}",                           // a field missing
        record("\"fullscreen\":false,\"width\":1"),                       // a field twice
        "{\"m\":{\"width\":-1," + std::string(good).substr(10) + ",\"fullscreen\":false}}",
        "{\"m\":{\"width\":4294967296," + std::string(good).substr(10) + ",\"fullscreen\":false}}",
        "{\"m\":{\"width\":1.0," + std::string(good).substr(10) + ",\"fullscreen\":false}}",
        "{\"m\":{\"width\":1e2," + std::string(good).substr(10) + ",\"fullscreen\":false}}",
        "{\"m\":{\"width\":\"1\"," + std::string(good).substr(10) + ",\"fullscreen\":false}}",
        R"({"a":[1,2,3,4,5,6,true,false,true]})",
        R"({"a":[1,2,3,4,5,6,true,false,true,false,1]})",
        R"({"a":[1,2,2147483648,4,5,6,true,false,true,false]})",
        R"({"a":[1,2,-2147483649,4,5,6,true,false,true,false]})",
        R"({"a":[1,2,3,4,5,6,true,false,true,[]]})",
        "{\"m\":{" + std::string(good) + ",\"fullscreen\":false}",   // truncated
        "{\"m\xff\":[1,2,3,4,5,6,true,false,true,false]}",         // not UTF-8
        // A known field's value of the wrong kind is refused, even when a
        // right one follows.
        "{\"m\":{\"width\":{}," + std::string(good) + ",\"fullscreen\":false}}",
        "{\"m\":{\"width\":[]," + std::string(good) + ",\"fullscreen\":false}}",
        "{\"m\":{\"width\":1.5," + std::string(good) + ",\"fullscreen\":false}}",
        "{\"m\":{\"width\":\"1\"," + std::string(good) + ",\"fullscreen\":false}}",
        "{\"m\":{\"width\":18446744073709551615," + std::string(good) + ",\"fullscreen\":false}}",
        R"({"a":[1,2,3,4,5,6,true,false,true,false,{}]})",
        R"({"a":[1,2,3,4,5,6,true,false,true,false,[]]})",
        R"({"a":[1,2,3,4,5,6,true,false,true,false,"x"]})",
        R"({"a":[1,2,3,4,5,6,true,false,true,false,1.5]})",
    };
    for (const auto& text : cases)
        EXPECT_FALSE(window_state::parse_states(text).ok()) << text;
}

class StateFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/state-test.XXXXXX";
        root = mkdtemp(pattern);
    }
    // Removes a symbolic link itself and not what it points to, which matters for the link to
    // /dev/zero made below.
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root;
};

TEST_F(StateFileOnDisk, CreatesParentsAndReplacesAtomically) {
    // Three levels are missing at this point, so the write has to create them all.
    const std::string dir = root + "/a/b/com.brelvane.reseller.desktop";
    // Makes the expected modes predictable: 0666 without the bits of 027 is 0640 for the file, and
    // 0777 without them is 0750 for the directory.
    mode_t old = umask(027);
    auto written = window_state::write_state_file(dir, ".window-state.json", "{}");
    ASSERT_TRUE(written.ok()) << written.error().description;
    struct stat info{};
    ASSERT_EQ(stat((dir + "/.window-state.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    ASSERT_EQ(stat(dir.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0750u);
    // The mask belongs to the whole process, so the old one is put back.
    umask(old);
    ASSERT_TRUE(window_state::write_state_file(dir, ".window-state.json", kExample).ok());
    EXPECT_EQ(*window_state::read_state_file(dir + "/.window-state.json"), kExample);
    // The iterator lists dot files too, so a temporary file left beside the target would make this
    // 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

TEST_F(StateFileOnDisk, AFailedWriteLeavesTheOldFile) {
    const std::string dir = root + "/cfg";
    // Also creates the directory that the failing write further down goes to.
    ASSERT_TRUE(window_state::write_state_file(dir, "f.json", kExample).ok());
    // A directory where the parent of the target should be: creating fails.
    std::ofstream(root + "/blocked") << "file";
    EXPECT_FALSE(window_state::write_state_file(root + "/blocked/sub", "f.json", "{}").ok());
    // The target is a directory: the rename fails and nothing is left behind.
    std::filesystem::create_directory(dir + "/g.json");
    auto failed = window_state::write_state_file(dir, "g.json", "{}");
    ASSERT_FALSE(failed.ok());
    // The error must carry the system's own reason, not just say that the write failed.
    EXPECT_NE(failed.error().description.find("os error"), std::string::npos);
    EXPECT_EQ(*window_state::read_state_file(dir + "/f.json"), kExample);
    // These are f.json and the directory g.json; a temporary file left by the failed rename would
    // be a third entry.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

// Whatever sits at the path, reading returns at once with an error rather
// than blocking (a FIFO) or reading without end (a device behind a link).
TEST_F(StateFileOnDisk, ReadsOnlyRegularFilesOfASaneSize) {
    const std::string fifo = root + "/fifo", zero = root + "/zero", big = root + "/big";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", zero);
    std::filesystem::create_directory(root + "/dir");
    // resize_file works only on a file that exists, so an empty one is made first.
    std::ofstream(big).close();
    std::filesystem::resize_file(big, window_state::kMaxStateFileSize + 1);  // sparse
    for (const std::string& path : {fifo, zero, root + "/dir", big})
        EXPECT_FALSE(window_state::read_state_file(path).ok()) << path;
    // The same path is readable once it is small, so its size alone was the reason for the
    // refusal.
    std::filesystem::resize_file(big, 3);
    EXPECT_EQ(window_state::read_state_file(big)->size(), 3u);
}

// An absolute XDG_CONFIG_HOME wins. A relative or empty one is passed over for .config under HOME,
// and an empty HOME for the directory the passwd function returns. If that has none either, there
// is no state directory.
TEST(StateDirectory, FollowsTheXdgRules) {
    const auto env = testing_support::fake_environment;
    auto passwd = []() -> std::optional<std::string> { return "/home/pw"; };
    auto none = []() -> std::optional<std::string> { return std::nullopt; };
    const std::string id = "com.brelvane.reseller.desktop";
    EXPECT_EQ(window_state::state_directory(env({{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/h"}}), passwd, id),
              "/cfg/" + id);
    EXPECT_EQ(window_state::state_directory(env({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}), passwd, id),
              "/h/.config/" + id);
    EXPECT_EQ(window_state::state_directory(env({{"XDG_CONFIG_HOME", ""}, {"HOME", ""}}), passwd, id),
              "/home/pw/.config/" + id);
    EXPECT_EQ(window_state::state_directory(env({}), none, id), std::nullopt);
}

// The reason a file is refused goes to the log: it names what is wrong.
TEST(StateFileReader, SaysWhyAFileIsRefused) {
    // Each reason is looked up as a part of the description, so the parser may add words around
    // it, such as a position.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[]", "the top level must be an object"},
        {"null", "the top level must be an object"},
        {"1", "the top level must be an object"},
        {R"({"m":[1,2,3,4,5,6,true,false,true,false,1]})", "a record array needs ten values"},
        {R"({"m":[[]]})", "unexpected array"},
        {R"({"m":1})", "a record must be an object or array"},
        {R"({"m":{"width":{}}})", "unexpected object"},
    };
    for (const auto& c : cases) {
        auto parsed = window_state::parse_states(c.text);
        ASSERT_FALSE(parsed.ok()) << c.text;
        EXPECT_NE(parsed.error().description.find(c.reason), std::string::npos)
            << c.text << ": " << parsed.error().description;
    }
}

// kMaxStateFileSize bytes is still a sane size.
TEST_F(StateFileOnDisk, TheSizeLimitIsInclusive) {
    const std::string big = root + "/big";
    std::ofstream(big).close();
    // Exactly at the limit, where the test above goes one byte over: together they fix the
    // boundary from both sides.
    std::filesystem::resize_file(big, window_state::kMaxStateFileSize);  // sparse
    auto read = window_state::read_state_file(big);
    ASSERT_TRUE(read.ok()) << read.error().description;
    // The whole content must arrive, not a part cut off near the limit.
    EXPECT_EQ(read->size(), window_state::kMaxStateFileSize);
}

}  // namespace
