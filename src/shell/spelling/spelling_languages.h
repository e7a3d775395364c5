#pragma once
// Which spell-checking languages to use: those of the user's locale that have
// a dictionary installed, in the order the user prefers them.

#include <set>
#include <string>
#include <vector>

#include "util/user_dirs.h"

namespace shell {

// LANGUAGE (a colon-separated list, as gettext reads it) first, then the
// locale from LC_ALL, LC_MESSAGES or LANG. "de_AT.UTF-8@euro" asks for
// "de_AT"; when only another region's dictionary is installed ("de_DE"), or
// the entry names only a language ("de"), the first installed "de_*" serves.
// "C" and "POSIX" ask for nothing. Installed names are dictionary stems such
// as "en_US".
std::vector<std::string> spelling_languages(const util::EnvLookup& env,
                                            const std::set<std::string>& installed);

}  // namespace shell
