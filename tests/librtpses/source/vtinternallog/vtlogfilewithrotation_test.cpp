#include "vtlogfilewithrotation_internal.h"

#include "vtinternallog_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using VELTRANO::VTLogFileWithRotation;
using vtinternallog_test::readLines;
using vtinternallog_test::TempFolder;
using vtinternallog_test::writeLines;

// Small files keep the rotation cases short; the real log uses {3, 5000}.
constexpr uint32_t kLinesPerFile = 5;

class LogFileWithRotation : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.ok()); }

    VTLogFileWithRotation::PARAM param() const { return {3, kLinesPerFile, m_dir.folder(), "VTInternalLog"}; }

    // A folder in place of a log file cannot be opened as a file.
    void blockWithFolder(int index, int age_seconds) {
        std::filesystem::create_directory(m_dir.logFile(index));
        age(index, age_seconds);
    }

    void age(int index, int age_seconds) {
        std::filesystem::last_write_time(m_dir.logFile(index), std::filesystem::file_time_type::clock::now() -
                                                                   std::chrono::seconds(age_seconds));
    }

    TempFolder m_dir;
};

TEST_F(LogFileWithRotation, UnopenableFileIsReplacedByTheNextOne) {
    blockWithFolder(0, 10);
    writeLines(m_dir.logFile(1), "old1", 2);
    age(1, 200);
    writeLines(m_dir.logFile(2), "old2", 2);
    age(2, 300);

    VTLogFileWithRotation file(param());
    EXPECT_EQ(file.currentIndex(), 0u);
    ASSERT_TRUE(file.open());
    EXPECT_EQ(file.currentIndex(), 1u);
    file.writeLine("new\n");
    file.close();
    EXPECT_EQ(readLines(m_dir.logFile(1)), (std::vector<std::string>{"old1 0", "old1 1", "new"}));
}

TEST_F(LogFileWithRotation, TwoUnopenableFilesDropLinesUntilTheCounterMovesOn) {
    blockWithFolder(0, 10);
    blockWithFolder(1, 20);
    writeLines(m_dir.logFile(2), "old2", 3);
    age(2, 300);

    VTLogFileWithRotation file(param());
    EXPECT_FALSE(file.open());
    for (int i = 1; i <= static_cast<int>(kLinesPerFile); ++i) {
        file.writeLine("line " + std::to_string(i) + "\n");
    }
    file.close();
    // Lines 1 to 4 had nowhere to go; line 5 moved on to file 2, which was emptied first.
    EXPECT_EQ(file.currentIndex(), 2u);
    EXPECT_EQ(readLines(m_dir.logFile(2)), (std::vector<std::string>{"line 5"}));
}

TEST_F(LogFileWithRotation, ClearEmptiesTheCurrentFile) {
    writeLines(m_dir.logFile(0), "old0", 3);
    VTLogFileWithRotation file(param());
    EXPECT_EQ(file.currentIndex(), 1u);  // file 1 is missing
    ASSERT_TRUE(file.open());
    file.writeLine("a\n");
    file.clear();
    file.writeLine("b\n");
    file.close();
    EXPECT_EQ(readLines(m_dir.logFile(1)), (std::vector<std::string>{"b"}));
    EXPECT_EQ(file.currentPath(), m_dir.logFile(1));
}

}  // namespace
