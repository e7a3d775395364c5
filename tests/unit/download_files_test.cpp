/*
 * Checks shell::move_to_free_name against real files. Each test gets a temporary directory of its
 * own, fills it through the fixture's helpers, moves a ".part" file within it, then compares the
 * returned path and error with what is on disk.
 */
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <sstream>

#include "shell/downloads/download_files.h"

namespace {

class DownloadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char* made = g_dir_make_tmp("download-files-XXXXXX", nullptr);
        ASSERT_NE(made, nullptr);
        dir_ = made;
        g_free(made);
    }
    void TearDown() override {
        // g_rmdir removes only an empty directory, so the entries go first. g_unlink does not
        // remove directories, so tests must keep dir_ flat.
        GDir* dir = g_dir_open(dir_.c_str(), 0, nullptr);
        while (const char* name = dir ? g_dir_read_name(dir) : nullptr) g_unlink((dir_ + "/" + name).c_str());
        if (dir) g_dir_close(dir);
        g_rmdir(dir_.c_str());
    }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // a move follows.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
    // A missing file reads as "", the same as an empty one; exists() tells them apart.
    std::string read(const std::string& name) {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const std::string& name) { return g_file_test((dir_ + "/" + name).c_str(), G_FILE_TEST_EXISTS); }
    std::string dir_;
};

TEST_F(DownloadFiles, TakenNamesAreSkippedAndNeverReplaced) {
    write("report.csv", "mine");
    write("report (1).csv", "mine too");
    write("report (3).csv", "and this");
    int n = 0;
    // Each moved file stays, so the next pass must go further: 2 fills the gap, then 1 to 3 are
    // taken and 4 is next, then 5.
    for (const std::string expected : {"report (2).csv", "report (4).csv", "report (5).csv"}) {
        const std::string temporary = "report.csv.part" + std::to_string(n++);
        write(temporary, "download " + expected);
        const shell::MoveResult moved = shell::move_to_free_name(dir_ + "/" + temporary, dir_, "report.csv");
        EXPECT_EQ(moved.error, 0);
        EXPECT_EQ(moved.path, dir_ + "/" + expected);
        EXPECT_EQ(read(expected), "download " + expected);
        EXPECT_FALSE(exists(temporary));
    }
    EXPECT_EQ(read("report.csv"), "mine");
    EXPECT_EQ(read("report (1).csv"), "mine too");
    EXPECT_EQ(read("report (3).csv"), "and this");
}

TEST_F(DownloadFiles, AFreeNameIsUsedAsIsAndAMissingSourceIsAnError) {
    write("t.part", "data");
    EXPECT_EQ(shell::move_to_free_name(dir_ + "/t.part", dir_, "notes").path, dir_ + "/notes");
    EXPECT_EQ(read("notes"), "data");
    // "notes" is taken by now, yet the missing source is what gets reported: ENOENT, with no path.
    const shell::MoveResult missing = shell::move_to_free_name(dir_ + "/gone.part", dir_, "notes");
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_TRUE(missing.path.empty());
    EXPECT_EQ(read("notes"), "data");
}

// Numbers run up to 9999; with every one of them taken, the move fails and
// the download stays where it was.
TEST_F(DownloadFiles, TheLastNumberIsTriedAndThenNoMore) {
    write("n", "");
    // Stops at 9998, leaving 9999 as the one free number; the first move takes it, so the second
    // finds none.
    for (int n = 1; n < 9999; ++n) write("n (" + std::to_string(n) + ")", "");
    write("t.part", "data");
    const shell::MoveResult last = shell::move_to_free_name(dir_ + "/t.part", dir_, "n");
    EXPECT_EQ(last.path, dir_ + "/n (9999)");
    EXPECT_EQ(read("n (9999)"), "data");
    write("u.part", "more");
    const shell::MoveResult none = shell::move_to_free_name(dir_ + "/u.part", dir_, "n");
    EXPECT_EQ(none.path, "");
    EXPECT_EQ(none.error, EEXIST);
    EXPECT_EQ(read("u.part"), "more");
}

}  // namespace
