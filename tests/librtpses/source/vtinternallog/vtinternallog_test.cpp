#include "vtinternallog.h"

#include "vtinternallog_test_support.h"

#include <gtest/gtest.h>

#include <time.h>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using VELTRANO::addILog;
using VELTRANO::IVTInternalLog;
using vtinternallog_test::readLines;
using vtinternallog_test::TempFolder;
using vtinternallog_test::writeLines;

const std::string kStart = "INFO OTHER ------- Start logging -------";
const std::string kEnd = "INFO OTHER ------- End logging -------";
constexpr size_t kStampLength = 19;  // "%Y/%m/%d %H:%M:%S"
constexpr auto kGenerousDeadline = std::chrono::seconds(20);

// "%Y/%m/%d %H:%M:%S " at the start of the line, followed by more text.
bool hasTimeStamp(const std::string& line) {
    const std::string shape = "dddd/dd/dd dd:dd:dd ";
    if (line.size() <= shape.size()) {
        return false;
    }
    for (size_t i = 0; i < shape.size(); ++i) {
        const bool ok =
            shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Each test gets its own folder; the process-wide log is ended and reset after it.
class InternalLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.ok());
        m_log = IVTInternalLog::getSingletonInstance();
        m_log->setLogLevel(IVTInternalLog::INFO);
    }
    void TearDown() override {
        m_log->end();
        m_log->setLogLevel(IVTInternalLog::INFO);
    }

    // The lines of a file without their time stamps.
    std::vector<std::string> bodies(int index) const {
        std::vector<std::string> result;
        for (const std::string& line : readLines(m_dir.logFile(index))) {
            result.push_back(line.size() > kStampLength ? line.substr(kStampLength + 1) : line);
        }
        return result;
    }

    bool exists(int index) const { return std::filesystem::exists(m_dir.logFile(index)); }

    TempFolder m_dir;
    std::shared_ptr<IVTInternalLog> m_log;
};

TEST_F(InternalLog, SingletonIsOneObject) {
    EXPECT_EQ(IVTInternalLog::getSingletonInstance().get(), m_log.get());
}

TEST_F(InternalLog, LinesAreTimeLevelFacilityMessageAndFieldsInKeyOrder) {
    const std::time_t before = std::time(nullptr);
    m_log->start(m_dir.folder());
    addILog("RTP-SES leave", std::map<std::string, std::string>{{"roomid", "r1"}, {"ret", "0"}},
            IVTInternalLog::OTHER, IVTInternalLog::INFO);
    addILog("counts", std::map<std::string, int32_t>{{"key", -3}, {"b", 2}, {"a", 1}}, IVTInternalLog::ROOM,
            IVTInternalLog::WARNING);
    addILog("no fields", std::map<std::string, int32_t>{}, IVTInternalLog::HTTP, IVTInternalLog::INFO);
    vtinternallog_addLine(21, 3, "plain entry");
    m_log->end();
    const std::time_t after = std::time(nullptr);

    EXPECT_EQ(bodies(0),
              (std::vector<std::string>{kStart, "INFO OTHER RTP-SES leave ret:0 roomid:r1",
                                        "WARNING ROOM counts a:1 b:2 key:-3", "INFO HTTP no fields",
                                        "ERR SIGNALING plain entry", kEnd}));
    const std::vector<std::string> lines = readLines(m_dir.logFile(0));
    for (const std::string& line : lines) {
        EXPECT_TRUE(hasTimeStamp(line)) << line;
    }
    // The stamp is local time.
    std::tm parsed{};
    ASSERT_NE(strptime(lines.front().c_str(), "%Y/%m/%d %H:%M:%S", &parsed), nullptr);
    parsed.tm_isdst = -1;
    const std::time_t stamped = std::mktime(&parsed);
    EXPECT_GE(stamped, before - 1);
    EXPECT_LE(stamped, after + 1);
    EXPECT_FALSE(exists(1));
}

TEST_F(InternalLog, EveryLevelAndFacilityIsWrittenByItsName) {
    const char* const level_names[] = {"EMERG",   "ARERT", "CRIT",  "ERR",
                                       "WARNING", "INFO",  "DEBUG", "VERBOSE"};
    const char* const facility_names[] = {"NSGM", "P2PCLIENT", "ROOM",     "WEBSOCKET",
                                          "HTTP", "SIGNALING", "DTLSSRTP", "OTHER"};
    m_log->setLogLevel(IVTInternalLog::VERBOSE);
    m_log->start(m_dir.folder());
    std::vector<std::string> expected{kStart};
    for (uint32_t facility = 16; facility <= 23; ++facility) {
        for (int32_t level = 0; level <= 7; ++level) {
            const std::string text = "f" + std::to_string(facility) + " l" + std::to_string(level);
            m_log->addLine(static_cast<IVTInternalLog::FACILITY>(facility),
                           static_cast<IVTInternalLog::LEVEL>(level), text);
            expected.push_back(std::string(level_names[level]) + " " + facility_names[facility - 16] + " " +
                               text);
        }
    }
    m_log->end();
    expected.push_back(kEnd);
    EXPECT_EQ(bodies(0), expected);
}

TEST_F(InternalLog, DropsLinesOutsideTheRulesDefaultLevelFive) {
    addILog("before start", IVTInternalLog::OTHER, IVTInternalLog::EMERG);
    m_log->start(m_dir.folder());
    for (int32_t level = 0; level <= 7; ++level) {
        addILog("level " + std::to_string(level), IVTInternalLog::OTHER,
                static_cast<IVTInternalLog::LEVEL>(level));
    }
    addILog("negative", IVTInternalLog::OTHER, static_cast<IVTInternalLog::LEVEL>(-1));
    addILog("facility 15", static_cast<IVTInternalLog::FACILITY>(15), IVTInternalLog::EMERG);
    addILog("facility 24", static_cast<IVTInternalLog::FACILITY>(24), IVTInternalLog::EMERG);
    vtinternallog_addLine(15, 0, "plain facility 15");
    vtinternallog_addLine(24, 0, "plain facility 24");
    vtinternallog_addLine(23, 0xFFFFFFFFu, "plain huge level");
    vtinternallog_addLine(23, 0, nullptr);
    m_log->end();
    addILog("after end", IVTInternalLog::OTHER, IVTInternalLog::EMERG);

    EXPECT_EQ(bodies(0), (std::vector<std::string>{kStart, "EMERG OTHER level 0", "ARERT OTHER level 1",
                                                   "CRIT OTHER level 2", "ERR OTHER level 3",
                                                   "WARNING OTHER level 4", "INFO OTHER level 5", kEnd}));
}

TEST_F(InternalLog, LevelSettingSurvivesStartAndEnd) {
    m_log->setLogLevel(IVTInternalLog::DEBUG);
    m_log->start(m_dir.folder());
    m_log->end();
    m_log->start(m_dir.folder());  // file 1 is still missing, so it is taken
    addILog("debug", IVTInternalLog::OTHER, IVTInternalLog::DEBUG);
    addILog("verbose", IVTInternalLog::OTHER, IVTInternalLog::VERBOSE);
    m_log->end();
    EXPECT_EQ(bodies(0), (std::vector<std::string>{kStart, kEnd}));
    EXPECT_EQ(bodies(1), (std::vector<std::string>{kStart, "DEBUG OTHER debug", kEnd}));
}

// Regression: a level setting above VERBOSE let levels past the name table through.
TEST_F(InternalLog, LevelsPastVerboseAreDroppedWhateverTheSetting) {
    m_log->setLogLevel(static_cast<IVTInternalLog::LEVEL>(100));
    m_log->start(m_dir.folder());
    addILog("verbose", IVTInternalLog::OTHER, IVTInternalLog::VERBOSE);
    addILog("eight", IVTInternalLog::OTHER, static_cast<IVTInternalLog::LEVEL>(8));
    addILog("fifty", IVTInternalLog::OTHER, static_cast<IVTInternalLog::LEVEL>(50));
    vtinternallog_addLine(23, 9, "nine");
    m_log->end();
    EXPECT_EQ(bodies(0), (std::vector<std::string>{kStart, "VERBOSE OTHER verbose", kEnd}));
}

// Regression: with the level below INFO the end line is filtered out and used to be the writer's only
// wake-up, so end() waited for ever.
TEST_F(InternalLog, EndReturnsWhenTheLevelFiltersTheEndLine) {
    // Each start takes the next missing file.
    const IVTInternalLog::LEVEL settings[] = {IVTInternalLog::ERR, IVTInternalLog::EMERG,
                                              static_cast<IVTInternalLog::LEVEL>(-1)};
    for (const IVTInternalLog::LEVEL setting : settings) {
        m_log->setLogLevel(setting);
        m_log->start(m_dir.folder());
        addILog("at " + std::to_string(setting), IVTInternalLog::OTHER, IVTInternalLog::EMERG);
        auto ended = std::async(std::launch::async, [this] { m_log->end(); });
        ASSERT_EQ(ended.wait_for(kGenerousDeadline), std::future_status::ready) << "level " << setting;
    }
    EXPECT_EQ(bodies(0), (std::vector<std::string>{"EMERG OTHER at 3"}));
    EXPECT_EQ(bodies(1), (std::vector<std::string>{"EMERG OTHER at 0"}));
    EXPECT_TRUE(exists(2));
    EXPECT_TRUE(bodies(2).empty());
}

// Regression: the writer used to stop at the first line after the stop flag, losing what was still queued.
TEST_F(InternalLog, EndWritesEverythingQueuedBeforeIt) {
    m_log->start(m_dir.folder());
    constexpr int kLines = 2000;
    for (int i = 1; i <= kLines; ++i) {
        addILog("queued " + std::to_string(i), IVTInternalLog::OTHER, IVTInternalLog::INFO);
    }
    m_log->end();
    const std::vector<std::string> got = bodies(0);
    ASSERT_EQ(got.size(), static_cast<size_t>(kLines + 2));
    for (int i = 1; i <= kLines; ++i) {
        ASSERT_EQ(got[static_cast<size_t>(i)], "INFO OTHER queued " + std::to_string(i));
    }
    EXPECT_EQ(got.back(), kEnd);
}

// Regression: texts from peers could carry line breaks and forge whole log lines.
TEST_F(InternalLog, ControlCharactersInMessagesAndFieldsAreEscaped) {
    m_log->start(m_dir.folder());
    addILog("evil\r\n2024/05/01 21:03:17 EMERG OTHER forged",
            std::map<std::string, std::string>{{"peer", "a\nb"}, {"x", "tab\there\x01\x7F end"}},
            IVTInternalLog::SIGNALING, IVTInternalLog::INFO);
    vtinternallog_addLine(23, 5, "plain\nsecond \xC3\xA9");
    m_log->end();
    EXPECT_EQ(bodies(0), (std::vector<std::string>{kStart,
                                                   "INFO SIGNALING evil\\r\\n2024/05/01 21:03:17 EMERG OTHER "
                                                   "forged peer:a\\nb x:tab\\there\\x01\\x7F end",
                                                   "INFO OTHER plain\\nsecond \xC3\xA9", kEnd}));
}

TEST_F(InternalLog, FreshFolderRotatesAfter4999LinesIntoFileOne) {
    m_log->start(m_dir.folder());  // line 1
    for (int i = 1; i <= 4998; ++i) {
        addILog("line " + std::to_string(i), IVTInternalLog::OTHER, IVTInternalLog::INFO);
    }
    addILog("line 4999", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    m_log->end();

    const std::vector<std::string> first = bodies(0);
    ASSERT_EQ(first.size(), 4999u);
    EXPECT_EQ(first.front(), kStart);
    EXPECT_EQ(first.back(), "INFO OTHER line 4998");
    EXPECT_EQ(bodies(1), (std::vector<std::string>{"INFO OTHER line 4999", kEnd}));
    EXPECT_FALSE(exists(2));
}

TEST_F(InternalLog, FullCycleReusesTheOldestFileAfterEmptyingIt) {
    m_log->start(m_dir.folder());
    constexpr int kLines = 15000;
    for (int i = 1; i <= kLines; ++i) {
        addILog("line " + std::to_string(i), IVTInternalLog::OTHER, IVTInternalLog::INFO);
    }
    m_log->end();

    const std::vector<std::string> second = bodies(1);
    const std::vector<std::string> third = bodies(2);
    ASSERT_EQ(second.size(), 5000u);
    EXPECT_EQ(second.front(), "INFO OTHER line 4999");
    EXPECT_EQ(second.back(), "INFO OTHER line 9998");
    ASSERT_EQ(third.size(), 5000u);
    EXPECT_EQ(third.front(), "INFO OTHER line 9999");
    EXPECT_EQ(third.back(), "INFO OTHER line 14998");
    EXPECT_EQ(bodies(0), (std::vector<std::string>{"INFO OTHER line 14999", "INFO OTHER line 15000", kEnd}));
}

TEST_F(InternalLog, EndThenStartContinuesTheSameFiles) {
    m_log->start(m_dir.folder());
    addILog("one", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    m_log->end();
    m_log->start(m_dir.folder());  // file 1 is missing: taken at once
    addILog("two", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    m_log->start(m_dir.folder());  // start while started ends the old writer first; file 2 is missing
    m_log->end();
    // The file system's time stamps may be too coarse to order the three writes above.
    for (int i = 0; i < 2; ++i) {
        std::filesystem::last_write_time(m_dir.logFile(i), std::filesystem::file_time_type::clock::now() -
                                                               std::chrono::seconds(100 - 10 * i));
    }
    m_log->start(m_dir.folder());  // all three exist: the most recently written one, file 2, continues
    addILog("three", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    m_log->end();
    EXPECT_EQ(bodies(0), (std::vector<std::string>{kStart, "INFO OTHER one", kEnd}));
    EXPECT_EQ(bodies(1), (std::vector<std::string>{kStart, "INFO OTHER two", kEnd}));
    EXPECT_EQ(bodies(2), (std::vector<std::string>{kStart, kEnd, kStart, "INFO OTHER three", kEnd}));
}

TEST_F(InternalLog, ConcurrentCallersKeepTheirOwnOrder) {
    m_log->start(m_dir.folder());
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                addILog("seq", std::map<std::string, int32_t>{{"i", i}, {"t", t}}, IVTInternalLog::P2PCLIENT,
                        IVTInternalLog::INFO);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    m_log->end();
    const std::vector<std::string> got = bodies(0);
    ASSERT_EQ(got.size(), static_cast<size_t>(kThreads * kEach + 2));
    std::vector<int> next(kThreads, 0);
    for (size_t n = 1; n + 1 < got.size(); ++n) {
        int sequence = -1;
        int thread = -1;
        ASSERT_EQ(std::sscanf(got[n].c_str(), "INFO P2PCLIENT seq i:%d t:%d", &sequence, &thread), 2)
            << got[n];
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << got[n];
        ASSERT_EQ(sequence, next[static_cast<size_t>(thread)]);
        ++next[static_cast<size_t>(thread)];
    }
}

TEST_F(InternalLog, UnwritableFolderDropsLinesAndStillEnds) {
    m_log->start("/proc/no-such-folder-for-vtinternallog/");
    addILog("lost", IVTInternalLog::OTHER, IVTInternalLog::INFO);
    auto ended = std::async(std::launch::async, [this] { m_log->end(); });
    ASSERT_EQ(ended.wait_for(kGenerousDeadline), std::future_status::ready);
    // The log works again with a good folder.
    m_log->start(m_dir.folder());
    m_log->end();
    EXPECT_EQ(bodies(0), (std::vector<std::string>{kStart, kEnd}));
}

TEST_F(InternalLog, FolderWithoutSeparatorIsWrittenInside) {
    std::string folder = m_dir.folder();
    folder.pop_back();
    m_log->start(folder);
    m_log->end();
    EXPECT_EQ(bodies(0), (std::vector<std::string>{kStart, kEnd}));
}

// ---- Which file a start continues ----

struct ExistingFile {
    int lines;        // -1: missing
    int age_seconds;  // last write this long ago
};

struct RestartCase {
    const char* name;
    ExistingFile files[3];
    int target;
    int kept_lines;  // old lines still before the start line in the target
};

void PrintTo(const RestartCase& c, std::ostream* out) {
    *out << c.name;
}

const RestartCase kRestartCases[] = {
    {"file0_only_goes_to_missing_file1", {{10, 100}, {-1, 0}, {-1, 0}}, 1, 0},
    {"missing_file0_is_taken_first", {{-1, 0}, {10, 100}, {10, 200}}, 0, 0},
    {"all_exist_newest_continues", {{10, 300}, {10, 100}, {10, 200}}, 1, 10},
    {"newest_full_moves_on_and_empties_next", {{10, 300}, {10, 200}, {5000, 100}}, 0, 0},
    {"newest_over_full_moves_on", {{10, 300}, {6000, 100}, {10, 200}}, 2, 0},
    {"newest_4999_lines_moves_on", {{4999, 100}, {10, 300}, {10, 200}}, 1, 0},
    {"newest_4997_lines_keeps_start_and_end", {{4997, 100}, {10, 300}, {10, 200}}, 0, 4997},
    {"equal_times_take_lowest_index", {{10, 100}, {10, 100}, {10, 100}}, 0, 10},
};

class InternalLogRestart : public InternalLog, public ::testing::WithParamInterface<RestartCase> {};

TEST_P(InternalLogRestart, ContinuesTheNewestFile) {
    const RestartCase& c = GetParam();
    const auto now = std::filesystem::file_time_type::clock::now();
    for (int i = 0; i < 3; ++i) {
        if (c.files[i].lines >= 0) {
            writeLines(m_dir.logFile(i), "old" + std::to_string(i), c.files[i].lines);
            std::filesystem::last_write_time(m_dir.logFile(i),
                                             now - std::chrono::seconds(c.files[i].age_seconds));
        }
    }
    m_log->start(m_dir.folder());
    m_log->end();

    for (int i = 0; i < 3; ++i) {
        const std::vector<std::string> lines = readLines(m_dir.logFile(i));
        if (i == c.target) {
            ASSERT_EQ(lines.size(), static_cast<size_t>(c.kept_lines + 2)) << "file " << i;
            for (int k = 0; k < c.kept_lines; ++k) {
                ASSERT_EQ(lines[static_cast<size_t>(k)], "old" + std::to_string(i) + " " + std::to_string(k));
            }
            EXPECT_EQ(bodies(i)[static_cast<size_t>(c.kept_lines)], kStart);
            EXPECT_EQ(bodies(i).back(), kEnd);
        } else if (c.files[i].lines >= 0) {
            EXPECT_EQ(lines.size(), static_cast<size_t>(c.files[i].lines)) << "file " << i << " was touched";
        } else {
            EXPECT_FALSE(exists(i)) << "file " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InternalLogRestart, ::testing::ValuesIn(kRestartCases),
                         [](const ::testing::TestParamInfo<RestartCase>& param_info) {
                             return param_info.param.name;
                         });

}  // namespace
