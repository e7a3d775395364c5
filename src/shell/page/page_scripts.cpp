/*
 * Builds the list of script sources for a page from the embedded files, the caller's plug-in
 * scripts and the configuration record. Placeholders in the embedded text are filled in on the
 * way, and the first embedded script that cannot be had ends the build with its error instead of a
 * partial list.
 */
#include "shell/page/page_scripts.h"

#include <nlohmann/json.hpp>

#include "config/embedded_resources.h"
#include "shell/bridge/shell_schemes.h"

namespace shell {
namespace {

// The search resumes behind the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends.
void replace_all(std::string& text, const std::string& placeholder, const std::string& value) {
    for (size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

// Gives a complete JavaScript literal, quotes included: a"b becomes "a\"b". dump() throws on
// invalid UTF-8.
std::string js_string(const std::string& value) { return nlohmann::json(value).dump(); }

}  // namespace

util::Result<std::vector<std::string>> builtin_plugin_scripts() {
    std::vector<std::string> scripts;
    for (const char* name : {"06_path.js", "06_event.js", "06_drag_region.js"}) {
        auto script = config::embedded_script(name);
        if (!script) return script.error();
        scripts.push_back(std::move(script).value());
    }
    return scripts;
}

util::Result<std::vector<std::string>> build_page_scripts(const config::ConfigurationRecord& record,
                                                          const ScriptContext& context) {
    std::vector<std::string> scripts;
    for (const char* name :
         {"01_post_message.js", "02_marker.js", "03_transport.js", "04_metadata.js", "05_core.js"}) {
        auto script = config::embedded_script(name);
        if (!script) return script.error();
        scripts.push_back(std::move(script).value());
    }
    // The indexes follow the list above: 3 is 04_metadata.js and 4 is 05_core.js.
    replace_all(scripts[3], "__WINDOW_LABEL__", js_string(context.window_label));
    replace_all(scripts[3], "__WEBVIEW_LABEL__", js_string(context.webview_label));
    // Appending to the vector may invalidate this reference, so finish with it before the plug-in
    // scripts are added.
    std::string& core = scripts[4];
    // Prototype freezing is a switch of the record; off here, so that part is empty.
    replace_all(core, "__FREEZE_PROTOTYPE__",
                record.app.security.freeze_prototype
                    ? "Object.freeze(Object.prototype);Object.freeze(Array.prototype);"
                    : "");
    replace_all(core, "__INVOKE_KEY__", js_string(context.invoke_key));
    replace_all(core, "__OS_NAME__", js_string("linux"));
    replace_all(core, "__CONTENT_SCHEME__", js_string(kContentScheme));

    // The line break before the closing brace keeps a final line comment in the script from
    // swallowing it.
    for (const std::string& plugin_script : context.plugin_scripts)
        scripts.push_back("(function () {\n'use strict';\n" + plugin_script + "\n})();");
    if (record.app.with_global_api)
        for (const auto& page_script : record.page_scripts) scripts.push_back(page_script.source);
    return scripts;
}

}  // namespace shell
