#include "shell/translations.h"

#include <dlfcn.h>
#include <glib.h>

#include <filesystem>
#include <mutex>
#include <string>

namespace shell {

namespace {

// The catalogs' directory: locale/ beside the program in the build tree,
// else where the installed program's prefix keeps them, else the configured
// place.
std::string locale_directory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bind_translations), &info) && info.dli_fname) {
        std::error_code error;
        const auto real = std::filesystem::canonical(info.dli_fname, error);
        if (!error) {
            const std::string program_dir = real.parent_path().string();
            for (const std::string& candidate :
                 {program_dir + "/locale", program_dir + "/" DORRANT_LOCALEDIR_FROM_PROGRAM})
                if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_DIR)) return candidate;
        }
    }
    return DORRANT_LOCALEDIR;
}

}  // namespace

void bind_translations() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string directory = locale_directory();
        bindtextdomain(GETTEXT_PACKAGE, directory.c_str());
        bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
        textdomain(GETTEXT_PACKAGE);
    });
}

}  // namespace shell
