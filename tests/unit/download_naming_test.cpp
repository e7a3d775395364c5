#include <glib.h>
#include <gtest/gtest.h>

#include "shell/downloads/download_naming.h"

namespace {

// Both kinds of slash separate, and only the part after the last one counts. Dots and spaces are
// stripped from its ends, control characters and bytes that aren't UTF-8 become one underscore
// each, and if nothing is left the name is "download".
TEST(DownloadNaming, SuggestedNamesStayInsideTheDirectory) {
    const struct {
        std::string suggested, expected;
    } cases[] = {
        {"report.csv", "report.csv"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\evil.exe", "evil.exe"},
        {"..", "download"},
        {"...", "download"},
        {"", "download"},
        {"dir/", "download"},
        {" . .hidden", "hidden"},
        {"name. . ", "name"},
        {"tab\there\nnewline", "tab_here_newline"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
        {"bad\xff\xfe.txt", "bad__.txt"},
        {"overlong\xc0\xaf.txt", "overlong__.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::clean_download_name(c.suggested), c.expected) << c.suggested;
}

TEST(DownloadNaming, LongNamesAreCutOnACharacterBoundaryKeepingTheExtension) {
    std::string stem;
    for (int i = 0; i < 150; ++i) stem += "\xc3\xa9";  // 300 bytes of two-byte characters
    const std::string cleaned = shell::clean_download_name(stem + ".pdf");
    EXPECT_LE(cleaned.size(), 200u);
    ASSERT_GE(cleaned.size(), 4u);
    EXPECT_EQ(cleaned.substr(cleaned.size() - 4), ".pdf");
    EXPECT_EQ(shell::clean_download_name(cleaned), cleaned);  // still valid UTF-8, unchanged

    // A cut that ends on spaces or dots leaves none at the end.
    const struct {
        std::string suggested, expected;
    } cut[] = {
        {std::string(195, 'a') + std::string(10, ' ') + "b", std::string(195, 'a')},
        {std::string(198, 'a') + ".." + std::string(20, 'x'), std::string(198, 'a')},
        {std::string(190, 'a') + " . " + std::string(20, 'x') + ".pdf",
         std::string(190, 'a') + " . " + std::string(3, 'x') + ".pdf"},
    };
    for (const auto& c : cut) EXPECT_EQ(shell::clean_download_name(c.suggested), c.expected);
}

// Zero leaves the name alone. The extension starts at the last dot, as "v1.2.zip" shows, except
// that ".tar.gz" stays in one piece; a dot at the very end starts no extension.
TEST(DownloadNaming, NumbersGoBeforeTheExtension) {
    const struct {
        std::string name;
        int n;
        std::string expected;
    } cases[] = {
        {"report.csv", 0, "report.csv"},
        {"report.csv", 1, "report (1).csv"},
        {"report.csv", 12, "report (12).csv"},
        {"data.tar.gz", 2, "data (2).tar.gz"},
        {"v1.2.zip", 1, "v1.2 (1).zip"},
        {"README", 3, "README (3)"},
        {"trailing.", 1, "trailing. (1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::numbered_download_name(c.name, c.n), c.expected) << c.name << " " << c.n;
}

// An unset or relative download directory is left out, and home is listed once even when it is the
// download directory itself.
TEST(DownloadNaming, DirectoryFallsBackToHome) {
    using V = std::vector<std::string>;
    EXPECT_EQ(shell::download_directory_candidates("/home/u/Downloads", "/home/u"),
              (V{"/home/u/Downloads", "/home/u"}));
    EXPECT_EQ(shell::download_directory_candidates(std::nullopt, "/home/u"), V{"/home/u"});
    EXPECT_EQ(shell::download_directory_candidates("relative", "/home/u"), V{"/home/u"});
    EXPECT_EQ(shell::download_directory_candidates("/home/u", "/home/u"), V{"/home/u"});
}

// Every byte that does not begin a well-formed UTF-8 sequence becomes "_",
// at each edge of the encoding: overlong forms, surrogates, beyond U+10FFFF,
// and a sequence cut short, also at the end of a view into a longer text.
TEST(DownloadNaming, OnlyWellFormedUtf8IsKept) {
    const struct {
        std::string_view suggested;
        std::string expected;
    } cases[] = {
        {"a\x7f" "b", "a_b"},
        {"a\x80" "b", "a_b"},
        {"a\xc1\xbf" "b", "a__b"},                  // overlong two bytes
        {"a\xc2\x80" "b", "a\xc2\x80" "b"},         // U+0080
        {"a\xdf\xbf" "b", "a\xdf\xbf" "b"},         // U+07FF
        {"a\xe0\x9f\xbf" "b", "a___b"},             // overlong three bytes
        {"a\xe0\xa0\x80" "b", "a\xe0\xa0\x80" "b"}, // U+0800
        {"a\xe2\x82\xac" "b", "a\xe2\x82\xac" "b"}, // U+20AC
        {"a\xed\x9f\xbf" "b", "a\xed\x9f\xbf" "b"}, // U+D7FF
        {"a\xed\xa0\x80" "b", "a___b"},             // a surrogate
        {"a\xef\xbf\xbf" "b", "a\xef\xbf\xbf" "b"}, // U+FFFF
        {"a\xf0\x8f\xbf\xbf" "b", "a____b"},        // overlong four bytes
        {"a\xf0\x90\x80\x80" "b", "a\xf0\x90\x80\x80" "b"},  // U+10000
        {"a\xf3\xbf\xbf\xbf" "b", "a\xf3\xbf\xbf\xbf" "b"},
        {"a\xf4\x8f\xbf\xbf" "b", "a\xf4\x8f\xbf\xbf" "b"},  // U+10FFFF
        {"a\xf4\x90\x80\x80" "b", "a____b"},        // beyond U+10FFFF
        {"a\xf5\x80\x80\x80" "b", "a____b"},
        {"a\xf8\x88\x80\x80\x80" "b", "a_____b"},
        {"a\xe2\x82", "a__"},                       // cut short at the end
        {std::string_view("a\xe2\x82\xac", 3), "a__"},
        {std::string_view("a\xf0\x9f\x98\x80", 4), "a___"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::clean_download_name(c.suggested), c.expected) << c.expected;
        const std::string cleaned = shell::clean_download_name(c.suggested);
        EXPECT_TRUE(g_utf8_validate(cleaned.data(), static_cast<gssize>(cleaned.size()), nullptr))
            << c.expected;
    }
}

// An extension of up to 16 bytes, dot included, survives the cut; a longer
// one is cut with the rest. A name of 200 bytes is not cut.
TEST(DownloadNaming, TheCutKeepsOnlyAShortExtension) {
    const std::string stem(250, 'a');
    const struct {
        std::string suggested, expected;
    } cases[] = {
        {stem + ".abcdefghijklmno", std::string(184, 'a') + ".abcdefghijklmno"},
        {stem + ".abcdefghijklmnop", std::string(200, 'a')},
        {std::string(196, 'a') + ".txt", std::string(196, 'a') + ".txt"},
        {std::string(197, 'a') + ".txt", std::string(196, 'a') + ".txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::clean_download_name(c.suggested), c.expected) << c.suggested.size();
}

// Numbers go before the extension, and a name that is all extension is a
// stem: ".bashrc", ".tar.gz".
TEST(DownloadNaming, NamesThatStartWithADot) {
    const struct {
        const char* name;
        const char* numbered;
    } cases[] = {
        {".bashrc", ".bashrc (2)"},
        {".tar.gz", ".tar (2).gz"},
        {"a.tar.gz", "a (2).tar.gz"},
        {"report.", "report. (2)"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::numbered_download_name(c.name, 2), c.numbered) << c.name;
}

}  // namespace
