/*
 * Pins down which installed dictionaries are picked for the languages a user's locale variables
 * ask for. One table pairs an environment with the expected list, whose order counts, and
 * fake_environment supplies the variables so that the locale of the machine running the test does
 * not matter.
 */
#include <gtest/gtest.h>

#include "fake_environment.h"
#include "shell/spelling/spelling_languages.h"

namespace {

using testing_support::fake_environment;
using V = std::vector<std::string>;

TEST(SpellingLanguages, LocaleLanguagesWithAnInstalledDictionary) {
    // There is no de_AT or fr_CA here, so those locales must fall back, and English has two
    // regions, so a bare "en" gives both.
    const std::set<std::string> installed{"de_CH", "de_DE", "en_GB", "en_US", "fr", "fr_FR", "pt_BR"};
    const struct {
        std::map<std::string, std::string> env;
        V expected;
    } cases[] = {
        {{{"LANG", "en_US.UTF-8"}}, {"en_US"}},
        {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "de_DE:en_GB"}}, {"de_DE", "en_GB"}},
        {{{"LANG", "de_AT.UTF-8@euro"}}, {"de_CH"}},             // another region of the language
        {{{"LANG", "fr_CA.UTF-8"}}, {"fr"}},                     // a language-only dictionary
        {{{"LANG", "fr_FR.UTF-8"}}, {"fr_FR"}},                  // the region's own first
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en"}}, {"en_GB", "en_US"}},
        {{{"LANG", "ja_JP.UTF-8"}}, {}},                         // nothing installed for it
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de_DE"}}, {}},      // LANGUAGE is ignored under C
        {{{"LANGUAGE", "de_DE"}}, {}},
        {{{"LC_ALL", "pt_BR.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"pt_BR"}},
        {{{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "en_US.UTF-8"}}, {"en_GB"}},
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "en_US::en_US:POSIX"}}, {"en_US"}},
    };
    for (const auto& c : cases) {
        // The variables are spelled out as the failure message, since the cases have no names.
        std::string described;
        for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
        EXPECT_EQ(shell::spelling_languages(fake_environment(c.env), installed), c.expected) << described;
    }
    // Without a dictionary, even a locale that matched above yields an empty list.
    EXPECT_EQ(shell::spelling_languages(fake_environment({{"LANG", "en_US.UTF-8"}}), {}), V{});
}

}  // namespace
