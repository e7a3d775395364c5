#include "shell/translations.h"

#include <mutex>

namespace shell {

void bind_translations() {
    static std::once_flag once;
    std::call_once(once, [] {
        bindtextdomain(GETTEXT_PACKAGE, DORRANT_LOCALEDIR);
        bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
        textdomain(GETTEXT_PACKAGE);
    });
}

}  // namespace shell
