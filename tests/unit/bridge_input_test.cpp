// What a page can put into a request, before any command runs: the body's
// size and nesting, the message format, and text that is not UTF-8.
#include <gtest/gtest.h>

#include "shell/bridge/invoke_key.h"
#include "shell/bridge/message_request.h"
#include "shell/bridge/payload_limits.h"
#include "shell/bridge/scheme_request.h"
#include "util/utf8.h"

namespace {

// The depth is the number of brackets open at once, braces and square brackets alike. In
// {"a":[1,{"b":2}]} the brace, the bracket and the inner brace are open together, which makes 3:
// limit 2 refuses it and limit 3 takes it. The limit itself is still allowed, as the rows with 32
// and 33 brackets show.
TEST(PayloadLimits, NestingIsCountedOutsideStrings) {
    struct Case {
        std::string text;
        int limit;
        bool within;
    } cases[] = {
        {R"({"label":"main"})", 1, true},
        {R"({"a":[1,{"b":2}]})", 2, false},
        {R"({"a":[1,{"b":2}]})", 3, true},
        {R"({"a":"[[[[{{{{"})", 1, true},          // brackets inside a string
        {R"({"a":"\"[[[["})", 1, true},            // an escaped quote does not end it
        {R"({"a":"\\"}[[)", 1, false},             // an escaped backslash does
        {R"(["\"[[[["])", 1, true},                // also in the first string
        {"[[],[],[]]", 2, true},                    // a closed bracket gives its level back
        {R"({"a":{},"b":{},"c":{}})", 2, true},
        {std::string(33, '[') + std::string(33, ']'), 32, false},
        {std::string(32, '[') + std::string(32, ']'), 32, true},
        {std::string(10'000'000, '['), 32, false},  // no recursion, no memory
    };
    // One row is ten million characters long, so a failure prints just the first 40.
    for (const auto& c : cases)
        EXPECT_EQ(shell::json_nesting_within(c.text, c.limit), c.within) << c.text.substr(0, 40);
}

// The function returns the error as text, and an empty string means the body was parsed. The size
// check comes before the parser: a body of spaces one byte over the limit is no JSON either, yet
// it must report the size. The envelope's own brace is not charged to the page: a payload of 32
// levels passes although it makes 33 with the envelope.
TEST(MessageRequest, BodiesAndTheirErrors) {
    struct Case {
        // {"cmd":"x"} is 11 characters, so padding it with kMaxRequestBody - 11 spaces gives a
        // body of exactly the limit, which must still pass.
        std::string body;
        std::string error;
    } cases[] = {
        {R"({"cmd":"plugin:window|minimize","payload":{"label":"main"}})", ""},
        {R"({"cmd":"x","bytes":"AQID"})", ""},
        {R"({"cmd":"x"})", ""},
        {std::string(shell::kMaxRequestBody + 1, ' '), shell::kBodyTooLarge},
        {R"({"cmd":"x"})" + std::string(shell::kMaxRequestBody - 11, ' '), ""},  // the largest
        {R"({"cmd":"x","payload":)" + std::string(32, '[') + std::string(32, ']') + "}", ""},
        {R"({"cmd":"x","payload":)" + std::string(33, '[') + std::string(33, ']') + "}",
         shell::kNestedTooDeep},
        {R"({"cmd":"x","payload":)" + std::string(40, '[') + std::string(40, ']') + "}",
         shell::kNestedTooDeep},
        {"{", "invalid JSON in the request payload"},
        {R"({"cmd":"\ud800"})", "invalid JSON in the request payload"},  // a lone surrogate
        {"\"\xff\"", "invalid JSON in the request payload"},
        {"[]", "malformed command request"},
        {R"({"cmd":5})", "malformed command request"},
        {R"({"payload":{}})", "malformed command request"},
        {R"({"cmd":"x","bytes":5})", "invalid bytes payload"},
    };
    for (const auto& c : cases) {
        // Each row gets a new request, so nothing parsed from an earlier body can hide a missing
        // field.
        shell::CommandRequest request;
        EXPECT_EQ(shell::parse_message_request(c.body, request), c.error) << c.body.substr(0, 60);
    }
    shell::CommandRequest request;
    // With both "bytes" and "payload" in the body, the bytes win and the JSON payload is not what
    // the request holds.
    ASSERT_EQ(shell::parse_message_request(R"({"cmd":"k","bytes":"AQID","payload":{"a":1}})", request), "");
    EXPECT_EQ(request.key, "k");
    EXPECT_EQ(std::get<std::vector<uint8_t>>(request.payload), (std::vector<uint8_t>{1, 2, 3}));
    // The same request is filled a second time. Its payload still holds bytes from the parse
    // above, and the JSON has to replace them, or std::get throws on the wrong alternative.
    ASSERT_EQ(shell::parse_message_request(R"({"cmd":"k","payload":[1]})", request), "");
    EXPECT_EQ(std::get<shell::Json>(request.payload), shell::Json::array({1}));
}

// The replacement is made byte by byte, not once for a bad sequence: the three bytes of the
// surrogate give three U+FFFD. In a\xc3\x28 only the c3 is replaced, because 28 is a plain "("
// that must survive. A NUL is valid UTF-8 but is replaced as well.
TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plugin:window|minimize", "plugin:window|minimize"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xff", "\xef\xbf\xbd"},
        {"a\xc3\x28", "a\xef\xbf\xbd("},
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // an encoded surrogate
        {std::string("a\0b", 3), "a\xef\xbf\xbd" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(util::valid_utf8(c.in), c.out);
}

// The custom scheme's body, under the same limits as a message's (there is
// no envelope: the payload's own levels count).
TEST(SchemeRequest, PayloadsAndTheirErrors) {
    const auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    struct Case {
        std::string body;
        // Raw bodies skip the JSON checks but not the size limit: "{" passes as raw and fails as
        // JSON, while one byte over the limit fails either way.
        bool raw;
        std::string error;
    } cases[] = {
        {R"({"label":"main"})", false, ""},
        {"{}" + std::string(shell::kMaxRequestBody - 2, ' '), false, ""},
        {"{}" + std::string(shell::kMaxRequestBody - 1, ' '), false, shell::kBodyTooLarge},
        {std::string(shell::kMaxRequestBody, 'x'), true, ""},
        {std::string(shell::kMaxRequestBody + 1, 'x'), true, shell::kBodyTooLarge},
        {std::string(32, '[') + std::string(32, ']'), false, ""},
        {std::string(33, '[') + std::string(33, ']'), false, shell::kNestedTooDeep},
        {"{", false, "invalid JSON in the request payload"},
        {"{", true, ""},
    };
    for (const auto& c : cases) {
        shell::Payload payload;
        EXPECT_EQ(shell::read_scheme_payload(bytes(c.body), c.raw, payload), c.error)
            << c.body.substr(0, 40) << (c.raw ? " (raw)" : "");
    }
    shell::Payload payload;
    // A JSON body must come out as the Json alternative of the payload; std::get throws if it was
    // stored as bytes.
    ASSERT_EQ(shell::read_scheme_payload(bytes(R"([1,"a"])"), false, payload), "");
    EXPECT_EQ(std::get<shell::Json>(payload), shell::Json::parse(R"([1,"a"])"));
}

// Invoke keys: 128 random bits in hex, new each time, compared in full and
// by their own bytes only.
TEST(InvokeKey, RandomHexComparedInFull) {
    auto first = shell::generate_invoke_key();
    auto second = shell::generate_invoke_key();
    // Both results are dereferenced below, so a failed generation has to stop the test here.
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->size(), 32u);
    EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos) << *first;
    // Two draws of 128 random bits coincide with a chance of 1 in 2^128, so this does not fail by
    // accident.
    EXPECT_NE(*first, *second);
    // Cut to three characters, both views read "abc" but are followed in memory by X and Y. A
    // comparison that ran past a view's end would find them different.
    const std::string_view x = "abcX", y = "abcY";
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"abc", "abc", true},           {"abc", "abd", false},      {"abc", "ab", false},
        {"", "", true},                 {x.substr(0, 3), y.substr(0, 3), true},
        {"bbc", "abc", false},
    };
    // The unequal rows differ in the last byte, in the length or in the first byte, so a
    // comparison that left out one of these would show.
    for (const auto& c : cases) EXPECT_EQ(shell::invoke_keys_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
}

}  // namespace
