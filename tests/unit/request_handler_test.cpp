#include <gtest/gtest.h>

#include "fake_bridge_directory.h"
#include "fake_window_ops.h"
#include "shell/commands/window_commands.h"
#include "shell/bridge/message_request.h"
#include "shell/bridge/payload_limits.h"
#include "shell/bridge/request_handler.h"
#include "shell/bridge/scheme_request.h"
#include "shell/threads/main_thread.h"

namespace {

using shell::Json;

// Keeps silence apart from an error: answered stays false when no answer arrives, while a refusal
// sets it and leaves answer.ok false.
struct Outcome {
    bool answered = false;
    shell::Answer answer;
};

class Bridge : public ::testing::Test {
protected:
    void SetUp() override {
        shell::main_thread::start();  // this thread plays the main thread
        auto built = config::build_configuration_record_for_host("plexo.example", {});
        ASSERT_TRUE(built.ok());
        record = built.value();
        ops.windows["main"];
        ops.windows["second"];
        window = std::make_unique<shell::WindowCommands>(
            ops, [](std::function<void()> job) { job(); }, "");
        directory.plugins["window"] = window.get();
        handler = std::make_unique<shell::RequestHandler>(record, "k3y", directory);
    }

    Outcome send(std::string key, shell::Payload payload,
                 std::string url = "https://www.plexo.example/?app=reseller",
                 std::string invoke_key = "k3y", std::string label = "main",
                 bool from_committed_document = true) {
        return deliver(shell::CommandRequest{std::move(key), std::move(payload), std::move(url),
                                             label, label, std::move(invoke_key),
                                             from_committed_document});
    }

    Outcome deliver(shell::CommandRequest request) {
        auto outcome = std::make_shared<Outcome>();
        auto responder = std::make_shared<shell::Responder>([outcome](shell::Answer answer) {
            EXPECT_FALSE(outcome->answered) << "answered twice";
            outcome->answered = true;
            outcome->answer = std::move(answer);
        });
        handler->handle_command_request(std::move(request), responder);
        responder.reset();
        return *outcome;
    }

    // A value that is not a string gives "", so the caller's comparison fails with a readable
    // message instead of a JSON exception.
    std::string error_of(const Outcome& outcome) {
        EXPECT_TRUE(outcome.answered);
        EXPECT_FALSE(outcome.answer.ok);
        return outcome.answer.value.is_string() ? outcome.answer.value.get<std::string>() : "";
    }

    std::shared_ptr<const config::ConfigurationRecord> record;
    testing_support::FakeWindowOps ops;
    std::unique_ptr<shell::WindowCommands> window;
    testing_support::FakeBridgeDirectory directory;
    std::unique_ptr<shell::RequestHandler> handler;
};

TEST_F(Bridge, WrongInvokeKeyGetsNoAnswerAtAll) {
    // Capturing starts just before the request, so the single line counted below is the report of
    // this one request.
    testing::internal::CaptureStderr();
    Outcome outcome = send("plugin:window|minimize", Json::object(),
                           "https://www.plexo.example/", "Zq9x");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(outcome.answered);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // The report may name neither the expected key nor the one that was sent. "Zq9x" occurs
    // nowhere else in the request, so finding it would mean that the sent key had been printed.
    EXPECT_EQ(err.find("k3y"), std::string::npos);
    EXPECT_EQ(err.find("Zq9x"), std::string::npos);
    EXPECT_TRUE(ops.calls.empty());
}

// A frame, or a document already replaced by the next, runs nothing: the key
// is still checked first, and the refusal is the policy's.
TEST_F(Bridge, OnlyTheCommittedDocumentRunsCommands) {
    Outcome refused = send("plugin:window|minimize", Json::object(),
                           "https://www.plexo.example/", "k3y", "main", false);
    EXPECT_EQ(error_of(refused), "Command plugin:window|minimize not allowed by ACL");
    // The captured text is thrown away; this merely keeps the expected report out of the test
    // output.
    testing::internal::CaptureStderr();
    // If the document check came first, this request would get the same refusal text as the one
    // above. No answer at all shows that the key check came before it.
    Outcome dropped = send("plugin:window|minimize", Json::object(),
                           "https://www.plexo.example/", "bad", "main", false);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(dropped.answered);
    EXPECT_TRUE(ops.calls.empty());
}

// The message transport reads a body only once its sender is the committed
// document: a refused sender's body, however large or malformed, is never
// read, and its refusal names no command.
TEST_F(Bridge, TheMessageTransportReadsOnlyAnAcceptedSendersBody) {
    directory.documents["main"].committed("https://www.plexo.example/?app=reseller");
    directory.documents["replaced"].committed("https://www.plexo.example/");
    directory.documents["replaced"].load_started();
    directory.documents["replaced"].committed("https://other.plexo.example/");
    const std::string own = "https://www.plexo.example";
    const std::string minimize = R"({"cmd":"plugin:window|minimize","payload":{"label":"main"}})";
    const std::string huge = std::string(shell::kMaxRequestBody + 1, '[');
    struct Case {
        const char* sender;
        std::string label, origin, body;
        bool read;
        std::string error;  // "" for a command that ran
    } cases[] = {
        {"the committed document", "main", own, minimize, true, ""},
        {"the committed document, a bad body", "main", own, "{", true,
         "invalid JSON in the request payload"},
        {"another origin", "main", "https://other.plexo.example", minimize, false,
         "Command not allowed by ACL"},
        {"an opaque origin", "main", "null", "{", false, "Command not allowed by ACL"},
        {"a replaced document", "replaced", own, huge, false, "Command not allowed by ACL"},
        {"a view of no window", "gone", own, minimize, false, "Command not allowed by ACL"},
    };
    for (const auto& c : cases) {
        ops.calls.clear();
        int reads = 0;
        shell::CommandRequest request;
        request.invoke_key = "k3y";
        const std::string error = shell::read_message_request(
            directory.sender_named(c.label), c.origin, [&] { ++reads; return c.body; }, request);
        Outcome outcome;
        if (!error.empty())
            outcome = Outcome{true, shell::Answer::failure(error)};
        else
            outcome = deliver(std::move(request));
        EXPECT_EQ(reads, c.read ? 1 : 0) << c.sender;
        ASSERT_TRUE(outcome.answered) << c.sender;
        if (c.error.empty()) {
            EXPECT_TRUE(outcome.answer.ok) << c.sender;
            EXPECT_EQ(ops.calls.size(), 1u) << c.sender;
        } else {
            EXPECT_EQ(error_of(outcome), c.error) << c.sender;
            EXPECT_TRUE(ops.calls.empty()) << c.sender;
        }
    }
}

// Texts that repeat what the page sent stay serialisable whatever it sent.
TEST_F(Bridge, AnswersAreValidUtf8WhateverTheKey) {
    // Various ways to break UTF-8: a byte that cannot occur, a lead byte without its continuation,
    // an encoded surrogate, and a lead byte that is not allowed, at the end of the text.
    for (std::string key : {"\xff", "plugin:window|\xff", "\xc3\x28", "\xed\xa0\x80",
                            "plugin:\xff|x", "open\xc0"}) {
        // The two pages can get different texts for the same key: an unprefixed command is "not
        // found" for the local page but "not allowed by ACL" for the remote one. Both texts repeat
        // the key.
        for (bool local : {true, false}) {
            Outcome outcome = send(key, Json::object(),
                                   local ? "https://www.plexo.example/" : "https://plexo.example/");
            ASSERT_TRUE(outcome.answered);
            // dump() throws on invalid UTF-8 by default. It has to run before the next line, which
            // moves the answer away.
            EXPECT_NO_THROW(outcome.answer.value.dump());  // the strict writer
            const std::string wire = std::move(outcome.answer).to_json();
            // These three bytes encode U+FFFD, so the bad bytes were replaced and not silently
            // left out.
            EXPECT_NE(wire.find("\xef\xbf\xbd"), std::string::npos) << wire;
            EXPECT_FALSE(Json::parse(wire, nullptr, false).is_discarded()) << wire;
        }
    }
}

TEST_F(Bridge, AFloodOfWrongKeysIsReportedOnceASecond) {
    testing::internal::CaptureStderr();
    // Each request is still dropped on its own; just the reporting is limited. The thousand calls
    // are expected to fit into a single second.
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(send("plugin:window|minimize", Json::object(), "https://www.plexo.example/",
                          "Zq9x").answered);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(Bridge, RefusalAndRoutingTexts) {
    EXPECT_EQ(error_of(send("plugin:window|set_title", Json::object())),
              "Command plugin:window|set_title not allowed by ACL");
    EXPECT_EQ(error_of(send("plugin:window|internal_toggle_maximize", Json::object())),
              "Command plugin:window|internal_toggle_maximize not allowed by ACL");
    EXPECT_EQ(error_of(send("plugin:window-state|restore_state", Json::object())),
              "Command plugin:window-state|restore_state not allowed by ACL");
    // From the local page an unprefixed command gets past the policy and fails because no such
    // command exists. The same key from the remote page is stopped by the policy first.
    EXPECT_EQ(error_of(send("open_settings", Json::object())), "Command open_settings not found");
    EXPECT_EQ(error_of(send("open_settings", Json::object(), "https://plexo.example/")),
              "Command open_settings not allowed by ACL");
    EXPECT_EQ(error_of(send("plugin:window|minimize", Json::object(), "http://www.plexo.example/")),
              "Command plugin:window|minimize not allowed by ACL");
    EXPECT_EQ(error_of(send("plugin:window|minimize", Json::object(),
                            "https://www.plexo.example/", "k3y", "second")),
              "Command plugin:window|minimize not allowed by ACL");
    EXPECT_TRUE(ops.calls.empty());
}

TEST_F(Bridge, RoutingFailuresBehindAPermissivePolicy) {
    // A policy that lets everything through shows the routing texts.
    auto open = std::make_shared<config::ConfigurationRecord>(*record);
    config::GrantTable allow;
    for (const char* key : {"plugin:nope|x", "plugin:window|nope", "plugin:window", "plugin:window|minimize|extra"})
        allow[key].push_back(config::Grant{std::nullopt, {"*"}, {}, config::OriginKind::Local, std::nullopt});
    open->policy = std::make_shared<const config::PermissionPolicy>(allow, config::GrantTable{},
                                                                    config::PermissionCatalogue{});
    handler = std::make_unique<shell::RequestHandler>(open, "k3y", directory);
    EXPECT_EQ(error_of(send("plugin:nope|x", Json::object())), "plugin nope not found");
    EXPECT_EQ(error_of(send("plugin:window|nope", Json::object())), "Command nope not found");
    EXPECT_EQ(error_of(send("plugin:window", Json::object())), "Command  not found");
    Outcome extra = send("plugin:window|minimize|extra", Json::object());
    EXPECT_TRUE(extra.answered && extra.answer.ok);  // further pieces are ignored
}

// A label that is absent, null or empty means the calling window, and so does a payload that is an
// array. A label of the wrong type or a payload of raw bytes is an error instead.
TEST_F(Bridge, LabelDecoding) {
    struct Case {
        const char* name;
        shell::Payload payload;
        std::string expected_error;  // empty: success on "main"
    } cases[] = {
        {"absent", Json::object(), ""},
        {"null", Json{{"label", nullptr}}, ""},
        {"empty", Json{{"label", ""}}, ""},
        {"main", Json{{"label", "main"}}, ""},
        {"not an object", Json::array({1, 2}), ""},
        {"other members", Json{{"label", "main"}, {"value", 7}}, ""},
        {"nope", Json{{"label", "nope"}}, "window not found"},
        {"number", Json{{"label", 5}}, "invalid args `label` for command `is_maximized`: "},
        {"boolean", Json{{"label", true}}, "invalid args `label` for command `is_maximized`: "},
        {"array", Json{{"label", Json::array()}}, "invalid args `label` for command `is_maximized`: "},
        {"object", Json{{"label", Json::object()}}, "invalid args `label` for command `is_maximized`: "},
        {"bytes", std::vector<uint8_t>{1, 2, 3},
         "invalid args `label` for command `is_maximized`: command is_maximized expected a value "
         "for key label but the IPC call used a bytes payload"},
    };
    for (auto& c : cases) {
        // The fake is shared by all rows, so the calls of the previous one have to go first.
        ops.calls.clear();
        Outcome outcome = send("plugin:window|is_maximized", c.payload);
        ASSERT_TRUE(outcome.answered) << c.name;
        if (c.expected_error.empty()) {
            EXPECT_TRUE(outcome.answer.ok) << c.name;
            EXPECT_EQ(outcome.answer.value, Json(false)) << c.name;
            // The recorded call names "main" even where the payload has no label, which shows that
            // the caller's own window was used.
            EXPECT_EQ(ops.calls, std::vector<std::string>{"is_maximized main"}) << c.name;
        } else {
            EXPECT_FALSE(outcome.answer.ok) << c.name;
            // Compared as a prefix, because the expected texts for wrong types stop at the colon
            // and leave the detail after it open.
            EXPECT_TRUE(outcome.answer.value.get<std::string>().starts_with(c.expected_error))
                << c.name << ": " << outcome.answer.value;
            // Bad arguments and unknown labels are turned away before any window operation runs.
            EXPECT_TRUE(ops.calls.empty()) << c.name;
        }
    }
}

TEST_F(Bridge, TheSixCommandsReachTheirWindowOperations) {
    struct Case {
        const char* command;
        std::vector<std::string> calls;
        // nullptr becomes JSON null, the value of a successful command that has nothing to report.
        Json value;
    } cases[] = {
        {"close", {"close main"}, nullptr},
        {"hide", {"hide main"}, nullptr},
        {"minimize", {"minimize main"}, nullptr},
        {"start_dragging", {"drag main"}, nullptr},
        {"is_maximized", {"is_maximized main"}, false},
        {"toggle_maximize", {"is_maximized main", "maximize main"}, nullptr},
        {"toggle_maximize", {"is_maximized main", "unmaximize main"}, nullptr},
    };
    // Clearing the calls does not reset the windows, and the two toggle rows rely on that: the
    // first finds "main" not maximized and maximizes it, the second finds it maximized and undoes
    // it. Their order must stay.
    for (auto& c : cases) {
        ops.calls.clear();
        Outcome outcome = send(std::string("plugin:window|") + c.command, Json{{"label", "main"}});
        ASSERT_TRUE(outcome.answered && outcome.answer.ok) << c.command;
        EXPECT_EQ(outcome.answer.value, c.value) << c.command;
        EXPECT_EQ(ops.calls, c.calls) << c.command;
    }
}

TEST_F(Bridge, OperationFailuresBecomeRuntimeErrors) {
    // The failure stays set on the fake until it is changed, and reaches the page as its own text
    // behind "runtime error: ".
    ops.failure = shell::kSendFailed;
    EXPECT_EQ(error_of(send("plugin:window|minimize", Json::object())),
              "runtime error: failed to send message to the webview");
    ops.failure = shell::kReceiveFailed;
    EXPECT_EQ(error_of(send("plugin:window|toggle_maximize", Json::object())),
              "runtime error: failed to receive message from webview");
}

TEST(Responder, AnswersOnceAndNeverLeavesAPromiseWaiting) {
    shell::main_thread::start();
    std::vector<shell::Answer> answers;
    {
        auto responder = std::make_shared<shell::Responder>(
            [&](shell::Answer answer) { answers.push_back(std::move(answer)); });
        // The first answer wins: the second call returns false and its value is discarded, so the
        // page never sees the 2.
        EXPECT_TRUE(responder->answer(shell::Answer::success(1)));
        EXPECT_FALSE(responder->answer(shell::Answer::success(2)));
    }
    ASSERT_EQ(answers.size(), 1u);
    {
        // Dropped by a command without an answer: the page still hears back.
        auto responder = std::make_shared<shell::Responder>(
            [&](shell::Answer answer) { answers.push_back(std::move(answer)); });
    }
    // The destructor supplied the missing answer, and it arrives without running a loop because
    // this is the main thread.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].value, Json("runtime error: failed to receive message from webview"));
    {
        auto responder = std::make_shared<shell::Responder>(
            [&](shell::Answer answer) { answers.push_back(std::move(answer)); });
        // drop() ends the responder without an answer, so its destructor stays silent too and the
        // count remains at two.
        responder->drop();
    }
    EXPECT_EQ(answers.size(), 2u);
}

TEST(SchemeRequest, PathGivesTheCommandKey) {
    // The key is the path without its leading slash, which may be missing, with the percent
    // escapes decoded: %3A is the colon, %7C the bar, and /x%34%32 gives x42.
    const struct {
        const char* path;
        const char* key;
    } cases[] = {
        {"/plugin%3Awindow%7Cminimize", "plugin:window|minimize"},
        {"/plugin:window|minimize", "plugin:window|minimize"},
        {"plugin%3Awindow%7Cclose", "plugin:window|close"},
        {"/x%34%32", "x42"},
        // An escaped NUL or a malformed escape leaves the key empty (unknown).
        {"/plugin%00x", ""},
        {"/plugin%zz", ""},
        {"/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::read_scheme_key(c.path), c.key) << c.path;
}

}  // namespace
