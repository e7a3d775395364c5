#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <fstream>

#include "shell/downloads/runnable_files.h"

namespace {

TEST(RunnableFiles, JudgedByExtensionAndByContent) {
    // The length is given because the bytes contain NULs, which would end the string after seven.
    // The literal is split so that E is not read as part of the hex escape.
    const std::string elf("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20);
    const struct {
        std::string name, head;
        bool runnable;
    } cases[] = {
        {"tool.desktop", "[Desktop Entry]\nExec=sh\n", true},
        {"setup.sh", "echo hi\n", true},
        {"SETUP.SH", "", true},
        {"installer.exe", "MZ", true},
        {"package.deb", "!<arch>\ndebian-binary", true},
        {"app.AppImage", "", true},
        {"run.py", "print(1)\n", true},
        {"archive.jar", "PK\x03\x04", true},
        // The name hides it; the content does not.
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", true},
        {"report.pdf", elf, true},
        {"launcher", "[Desktop Entry]\nType=Application\nExec=sh\n", true},
        // Plain documents keep Open.
        {"report.pdf", "%PDF-1.7\n", false},
        {"photo.png", "\x89PNG\r\n\x1a\n", false},
        {"notes.txt", "shopping list\n", false},
        {"data.csv", "a,b\n1,2\n", false},
        {"R&D.txt", "x\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::is_runnable_file(c.name, c.head), c.runnable) << c.name;
}

TEST(RunnableFiles, AFileThatCannotBeReadCountsAsRunnable) {
    EXPECT_TRUE(shell::is_runnable_download("/nonexistent/dir/report.pdf"));
    // g_mkdtemp writes the final name into this array, so it must be writable.
    char dir_template[] = "/tmp/runnable-XXXXXX";
    ASSERT_TRUE(g_mkdtemp(dir_template));
    const std::string path = std::string(dir_template) + "/report.pdf";
    // The temporary stream closes at the end of the statement, so the content can be read on the
    // next line.
    std::ofstream(path) << "%PDF-1.7\n";
    EXPECT_FALSE(shell::is_runnable_download(path));
    g_unlink(path.c_str());
    g_rmdir(dir_template);
}

// Extensions that the desktop's type guess does not know as runnable are
// judged by the list alone: the extension is what follows the last dot, in
// any case; a name without a dot has none.
TEST(RunnableFiles, ExtensionsThatOnlyTheListKnows) {
    const struct {
        std::string name;
        bool runnable;
    } cases[] = {
        {"tool.x86_64", true},  {"TOOL.X86_64", true},  {"installer.run", true},
        {"driver.ko", true},    {"fix.reg", true},      {"setup.tar.run", true},
        {"x86_64", false},      {"run", false},         {"tool.x86_64.txt", false},
        {"tool.", false},       {"run.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::is_runnable_file(c.name, ""), c.runnable) << c.name;
}

}  // namespace
