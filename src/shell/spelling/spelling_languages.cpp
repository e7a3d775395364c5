/*
 * Turns locale variables into an ordered list of installed dictionaries. wanted_locales() reduces
 * the environment to stems in order of preference, then spelling_languages() tries each one as an
 * exact name, as a bare language and as another region, taking the first that fits.
 */
#include "shell/spelling/spelling_languages.h"

#include <algorithm>
#include <sstream>

namespace shell {
namespace {

// "de_AT.UTF-8@euro" -> "de_AT"; "C" and "POSIX" -> "".
std::string locale_stem(std::string entry) {
    // Without a dot or an at sign the search gives npos, and substr keeps the whole entry.
    entry = entry.substr(0, entry.find_first_of(".@"));
    if (entry == "C" || entry == "POSIX") return "";
    return entry;
}

std::vector<std::string> wanted_locales(const util::EnvLookup& env) {
    std::string locale;
    // The first variable that is not empty wins; an empty LC_ALL falls through to the next.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        auto value = env(name);
        if (value && !value->empty()) {
            locale = *value;
            break;
        }
    }
    std::vector<std::string> wanted;
    // gettext ignores LANGUAGE under the C locale; so do we.
    const bool c_locale = locale.empty() || locale_stem(locale).empty();
    if (auto list = env("LANGUAGE"); list && !c_locale) {
        std::stringstream entries(*list);
        std::string entry;
        while (std::getline(entries, entry, ':'))
            if (auto stem = locale_stem(entry); !stem.empty()) wanted.push_back(stem);
    }
    if (auto stem = locale_stem(locale); !stem.empty()) wanted.push_back(stem);
    return wanted;
}

}  // namespace

std::vector<std::string> spelling_languages(const util::EnvLookup& env,
                                            const std::set<std::string>& installed) {
    std::vector<std::string> chosen;
    // Several entries can lead to one dictionary; it keeps its earliest place.
    auto add = [&](const std::string& language) {
        if (std::find(chosen.begin(), chosen.end(), language) == chosen.end())
            chosen.push_back(language);
    };
    for (const std::string& wanted : wanted_locales(env)) {
        if (installed.count(wanted)) {
            add(wanted);
            continue;
        }
        const std::string language = wanted.substr(0, wanted.find('_'));
        if (installed.count(language)) {
            add(language);
            continue;
        }
        // With de_AT and de_DE installed, "de_CH" searches from "de_" and lands on de_AT. The
        // prefix test rejects a neighbour such as en_US when no "de_" name exists.
        auto other_region = installed.lower_bound(language + "_");
        if (other_region != installed.end() && other_region->rfind(language + "_", 0) == 0)
            add(*other_region);
    }
    return chosen;
}

}  // namespace shell
