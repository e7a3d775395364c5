/*
 * Matches the dictionaries found on disk against the user's locale and hands the result to the
 * WebKit context. The directory scan yields a set of stems, spelling_languages() picks and orders
 * the ones to use, and an empty pick leaves the context untouched.
 */
#include "shell/spelling/gtk/spelling.h"

#include <set>
#include <string>
#include <vector>

#include "shell/spelling/spelling_languages.h"
#include "util/glib_holders.h"
#include "util/user_dirs.h"

namespace shell {
namespace {

// Dictionary stems ("en_US") that the spell checker's hunspell back end
// finds: a .dic file with its .aff beside it.
std::set<std::string> installed_dictionaries() {
    util::GCharPtr user_dir(g_build_filename(g_get_user_config_dir(), "enchant", "hunspell", nullptr));
    const std::vector<std::string> directories{user_dir.get(), "/usr/share/hunspell",
                                               "/usr/share/myspell", "/usr/share/myspell/dicts"};
    // A set merges a stem found in several directories, and its sorting is what the search by
    // language prefix in spelling_languages() relies on.
    std::set<std::string> found;
    for (const std::string& directory : directories) {
        GDir* dir = g_dir_open(directory.c_str(), 0, nullptr);
        // A directory that is missing or unreadable is skipped.
        if (!dir) continue;
        while (const char* name = g_dir_read_name(dir)) {
            std::string file(name);
            if (!g_str_has_suffix(name, ".dic")) continue;
            const std::string stem = file.substr(0, file.size() - 4);
            if (g_file_test((directory + "/" + stem + ".aff").c_str(), G_FILE_TEST_IS_REGULAR))
                found.insert(stem);
        }
        g_dir_close(dir);
    }
    return found;
}

}  // namespace

void configure_spelling(WebKitWebContext* context) {
    const std::vector<std::string> languages =
        spelling_languages(util::process_environment(), installed_dictionaries());
    if (languages.empty()) return;
    std::vector<const char*> list;
    // These pointers borrow from `languages`, which must stay unchanged until the call below;
    // WebKit expects the array to end in null.
    for (const std::string& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_languages(context, list.data());
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace shell
