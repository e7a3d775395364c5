// The page script names the commands again, in JavaScript: its
// WINDOW_COMMANDS must be the window commands' table, its title-bar methods
// the table's granted ones, and every other module's list the permission
// catalogue's commands of that module. A name that drifts would give the
// page a method that no permission knows, or take one away.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "config/embedded_resources.h"
#include "config/permission_catalogue.h"

namespace {

// The quoted names of the array literal that follows `opening` (a regular
// expression): by default, `const WINDOW_COMMANDS = [...]`.
std::vector<std::string> listed_commands(const std::string& script,
                                         const std::string& opening = R"(const WINDOW_COMMANDS = )") {
    std::smatch list;
    if (!std::regex_search(script, list, std::regex(opening + R"(\[([^\]]*)\])")))
        return {};
    std::vector<std::string> names;
    const std::string body = list[1];
    const std::regex quoted("'([a-z_]+)'");
    for (std::sregex_iterator it(body.begin(), body.end(), quoted), end; it != end; ++it)
        names.push_back((*it)[1]);
    return names;
}

// The methods that `Object.assign(Window.prototype, {...})` gives fixed answers.
std::vector<std::string> title_bar_methods(const std::string& script) {
    const std::string opening = "Object.assign(Window.prototype, {";
    const size_t start = script.find(opening);
    if (start == std::string::npos) return {};
    const size_t end = script.find("\n  });", start);
    const std::string body = script.substr(start, end - start);
    std::vector<std::string> names;
    const std::regex method(R"(\n    ([A-Za-z]+)\(\))");
    for (std::sregex_iterator it(body.begin(), body.end(), method), end_it; it != end_it; ++it)
        names.push_back((*it)[1]);
    return names;
}

std::string camel(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '_' && i + 1 < name.size())
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(name[++i])));
        else
            out += name[i];
    }
    return out;
}

// What the script has that the table has not, and the other way round; ""
// when both say the same. A name written twice counts as one too many.
std::string drift(std::vector<std::string> table, std::vector<std::string> script) {
    std::sort(table.begin(), table.end());
    std::sort(script.begin(), script.end());
    std::vector<std::string> missing, extra;
    std::set_difference(table.begin(), table.end(), script.begin(), script.end(),
                        std::back_inserter(missing));
    std::set_difference(script.begin(), script.end(), table.begin(), table.end(),
                        std::back_inserter(extra));
    std::string said;
    for (const auto& name : missing) said += " missing " + name;
    for (const auto& name : extra) said += " extra " + name;
    return said;
}

std::vector<std::string> table_commands() {
    std::vector<std::string> names;
    for (const auto& command : config::kWindowCommands) names.emplace_back(command.name);
    return names;
}

std::vector<std::string> table_title_bar_methods() {
    std::vector<std::string> names;
    for (std::string_view name : config::granted_window_commands()) names.push_back(camel(name));
    return names;
}

// Both lists of `script` against the table.
std::string script_drift(const std::string& script) {
    return drift(table_commands(), listed_commands(script)) +
           drift(table_title_bar_methods(), title_bar_methods(script));
}

std::string page_script() {
    auto script = config::embedded_script("page_api.js");
    EXPECT_TRUE(script.ok());
    return script.ok() ? *script : "";
}

TEST(WindowCommandNames, ThePageScriptSaysWhatTheTableSays) {
    EXPECT_EQ(script_drift(page_script()), "");
}

// The other modules' lists are held to the permission catalogue's commands,
// which are written once, there.
TEST(WindowCommandNames, TheOtherModulesListTheCataloguesCommands) {
    const std::string script = page_script();
    const auto catalogue = config::build_permission_catalogue();
    const struct {
        const char* key;
        std::string opening;
    } modules[] = {
        {"core:app", R"(commandModule\('app', )"},     {"core:event", R"(commandModule\('event', )"},
        {"core:image", R"(commandModule\('image', )"}, {"core:menu", R"(commandModule\('menu', )"},
        {"core:path", R"(commandModule\('path', )"},   {"core:tray", R"(commandModule\('tray', )"},
        {"core:webview", R"(const WEBVIEW_COMMANDS = )"},
    };
    for (const auto& module : modules) {
        std::vector<std::string> commands;
        for (const auto& [id, permission] : catalogue.at(module.key).permissions)
            if (!permission.allowed_commands.empty()) commands.push_back(permission.allowed_commands[0]);
        EXPECT_EQ(drift(commands, listed_commands(script, module.opening)), "") << module.key;
    }
}

TEST(WindowCommandNames, ADriftedPageScriptIsCaught) {
    struct Case {
        const char* change;
        std::string from, to;
        const char* said;
    } cases[] = {
        {"a command left out", "'set_title',", "", " missing set_title"},
        {"a command added", "'show', ", "'show', 'shake', ", " extra shake"},
        {"a command renamed", "'unminimize'", "'unminimise'", " missing unminimize extra unminimise"},
        {"a command twice", "'center', ", "'center', 'center', ", " extra center"},
        {"a title-bar method renamed", "\n    startDragging()", "\n    startDrag()",
         " missing startDragging extra startDrag"},
        {"a title-bar method added", "\n    hide()", "\n    show() { return 1; },\n    hide()",
         " extra show"},
    };
    const std::string script = page_script();
    for (const Case& c : cases) {
        std::string drifted = script;
        const size_t at = drifted.find(c.from, script.find("const WINDOW_COMMANDS"));
        ASSERT_NE(at, std::string::npos) << c.change;
        drifted.replace(at, c.from.size(), c.to);
        EXPECT_EQ(script_drift(drifted), c.said) << c.change;
    }
    EXPECT_NE(script_drift("no lists here"), "");
}

}  // namespace
