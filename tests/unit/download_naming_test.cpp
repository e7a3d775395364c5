#include <gtest/gtest.h>

#include "shell/downloads/download_naming.h"

namespace {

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

TEST(DownloadNaming, DirectoryFallsBackToHome) {
    using V = std::vector<std::string>;
    EXPECT_EQ(shell::download_directory_candidates("/home/u/Downloads", "/home/u"),
              (V{"/home/u/Downloads", "/home/u"}));
    EXPECT_EQ(shell::download_directory_candidates(std::nullopt, "/home/u"), V{"/home/u"});
    EXPECT_EQ(shell::download_directory_candidates("relative", "/home/u"), V{"/home/u"});
    EXPECT_EQ(shell::download_directory_candidates("/home/u", "/home/u"), V{"/home/u"});
}

}  // namespace
