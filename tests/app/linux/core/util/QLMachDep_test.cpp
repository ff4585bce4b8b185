#include <QLMachDep.h>

#include <gtest/gtest.h>

#include "TempFolder.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

namespace {

// Restores the system's clocks and identifier sources after each test.
class QLMachDepTest : public ::testing::Test {
protected:
    void TearDown() override {
        QLMachDep::SetClocks({});
        QLMachDep::SetIdSources({});
    }
};

std::uint32_t monotonicMsecMod32() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

TEST_F(QLMachDepTest, SystemTimeMsecFollowsTheMonotonicClockNotTheWallClock) {
    const std::uint32_t before = monotonicMsecMod32();
    const std::uint32_t reading = QLMachDep::SystemTimeMsec();
    const std::uint32_t after = monotonicMsecMod32();
    // Unsigned differences: correct also when the counter wrapped in between.
    EXPECT_LE(static_cast<std::uint32_t>(reading - before), static_cast<std::uint32_t>(after - before));
}

struct WrapCase {
    const char* name;
    std::int64_t earlier_ms;
    std::int64_t later_ms;
    std::uint32_t difference_ms;
};

class SystemTimeWrapTest : public QLMachDepTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(SystemTimeWrapTest, DifferencesStayRightAcrossTheWrap) {
    const WrapCase& c = GetParam();
    std::int64_t now_ms = c.earlier_ms;
    QLMachDep::SetClocks({[&] { return now_ms; }, {}});
    const std::uint32_t earlier = QLMachDep::SystemTimeMsec();
    now_ms = c.later_ms;
    const std::uint32_t later = QLMachDep::SystemTimeMsec();
    EXPECT_EQ(static_cast<std::uint32_t>(later - earlier), c.difference_ms);
}

constexpr std::int64_t kWrap = std::int64_t{1} << 32;
const WrapCase kWrapCases[] = {
    {"NoWrap", 1000, 2500, 1500},
    {"JustAcross", kWrap - 5, kWrap + 10, 15},
    {"LandsOnZero", kWrap - 1, kWrap, 1},
    {"SecondWrap", 2 * kWrap - 100, 2 * kWrap + 900, 1000},
};

INSTANTIATE_TEST_SUITE_P(Cases, SystemTimeWrapTest, ::testing::ValuesIn(kWrapCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(QLMachDepTest, SystemTimeIsTheMonotonicMillisecondsReducedModulo2To32) {
    QLMachDep::SetClocks({[] { return kWrap + 42; }, {}});
    EXPECT_EQ(QLMachDep::SystemTimeMsec(), 42u);
}

TEST_F(QLMachDepTest, UnixTimeAndLocalTimeReadTheWallClock) {
    timespec before{};
    clock_gettime(CLOCK_REALTIME, &before);
    const std::int64_t reading = QLMachDep::UnixTimeMsec();
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(reading, static_cast<std::int64_t>(before.tv_sec) * 1000 + before.tv_nsec / 1000000);
    EXPECT_LE(reading, static_cast<std::int64_t>(after.tv_sec) * 1000 + after.tv_nsec / 1000000);

    // A wall-clock step reaches UnixTimeMsec and LocalTime only.
    const std::int64_t stepped_usec = 1700000000LL * 1000000 + 123456;
    QLMachDep::SetClocks({{}, [&] { return stepped_usec; }});
    EXPECT_EQ(QLMachDep::UnixTimeMsec(), 1700000000123LL);
    std::tm local{};
    QLMachDep::LocalTime(local);
    const time_t seconds = 1700000000;
    std::tm expected{};
    ASSERT_NE(localtime_r(&seconds, &expected), nullptr);
    EXPECT_EQ(local.tm_year, expected.tm_year);
    EXPECT_EQ(local.tm_yday, expected.tm_yday);
    EXPECT_EQ(local.tm_hour, expected.tm_hour);
    EXPECT_EQ(local.tm_min, expected.tm_min);
    EXPECT_EQ(local.tm_sec, expected.tm_sec);
}

std::atomic<int> g_signals{0};
void countSignal(int) {
    g_signals.fetch_add(1, std::memory_order_relaxed);
}

TEST_F(QLMachDepTest, SleepLastsItsFullTimeUnderRepeatedSignals) {
    struct sigaction action {};
    action.sa_handler = &countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: every signal interrupts the sleep
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done.load()) {
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    QLMachDep::SleepMsec(1500);
    const auto slept = std::chrono::steady_clock::now() - start;
    done = true;
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GE(slept, std::chrono::milliseconds(1500));
    std::cout << "signals during the sleep: " << g_signals.load() << "\n";
}

TEST_F(QLMachDepTest, SleepOfZeroOrANegativeTimeReturns) {
    // Treated as unsigned these would sleep for weeks and the test would time out.
    for (const std::int32_t msec : {0, -1, -1500, INT32_MIN}) {
        QLMachDep::SleepMsec(msec);
    }
}

// The identifier's sources in a temporary folder: a by-uuid folder and two machine-id files.
class UniqueIdTest : public QLMachDepTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.made());
        std::filesystem::create_directory(m_folder.path() / "by-uuid");
        m_sources.disk_by_uuid_dir = m_folder.file("by-uuid");
        m_sources.root_path = "/";
        m_sources.machine_id_files = {m_folder.file("machine-id"), m_folder.file("dbus-machine-id")};
    }

    void write(const std::string& name, const std::string& text) {
        std::ofstream out(m_folder.file(name), std::ios::binary);
        out << text;
    }

    std::string generate(const std::string& default_id) {
        QLMachDep::SetIdSources(m_sources);
        return QLMachDep::GenerateUniqueId(default_id);
    }

    veltrano_test::TempFolder m_folder{"qlmachdep"};
    QLMachDep::IdSources m_sources;
};

const std::string kDefaultWithNul = std::string("dflt\0id", 7);
const std::string kMachineBytes("\x3d\x12\x19\xc7\xc4\xc5\x40\x4a\xaa\x1f\x6d\x2a\x48\xad\xfd\xa4", 16);

struct MachineIdCase {
    const char* name;
    std::optional<std::string> first_file;
    std::optional<std::string> second_file;
    std::string expected;
};

class MachineIdTest : public UniqueIdTest, public ::testing::WithParamInterface<MachineIdCase> {};

TEST_P(MachineIdTest, FallsBackInOrderAndKeepsTheDefaultExactly) {
    const MachineIdCase& c = GetParam();
    if (c.first_file) {
        write("machine-id", *c.first_file);
    }
    if (c.second_file) {
        write("dbus-machine-id", *c.second_file);
    }
    EXPECT_EQ(generate(kDefaultWithNul), c.expected);
}

const MachineIdCase kMachineIdCases[] = {
    {"NoSourceGivesTheDefault", std::nullopt, std::nullopt, kDefaultWithNul},
    {"MachineIdWithNewline", "3d1219c7c4c5404aaa1f6d2a48adfda4\n", std::nullopt, kMachineBytes},
    {"UpperCaseDigits", "3D1219C7C4C5404AAA1F6D2A48ADFDA4", std::nullopt, kMachineBytes},
    {"FirstBootPlaceholder", "uninitialized\n", std::nullopt, kDefaultWithNul},
    {"TooShort", "3d1219c7c4c5404aaa1f6d2a48adfda\n", std::nullopt, kDefaultWithNul},
    {"NotHex", "3d1219c7c4c5404aaa1f6d2a48adfdaz\n", std::nullopt, kDefaultWithNul},
    {"EmptyFile", "", std::nullopt, kDefaultWithNul},
    {"SecondFileWhenFirstIsBad", "garbage\n", "3d1219c7c4c5404aaa1f6d2a48adfda4\n", kMachineBytes},
    {"SecondFileWhenFirstIsMissing", std::nullopt, "3d1219c7c4c5404aaa1f6d2a48adfda4", kMachineBytes},
};

INSTANTIATE_TEST_SUITE_P(Cases, MachineIdTest, ::testing::ValuesIn(kMachineIdCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A block device node under /dev that holds the root file system, if the machine shows one.
std::optional<std::string> rootBlockDevice() {
    struct stat root {};
    if (stat("/", &root) != 0) {
        return std::nullopt;
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        struct stat node {};
        if (stat(entry.path().c_str(), &node) == 0 && S_ISBLK(node.st_mode) && node.st_rdev == root.st_dev) {
            return entry.path().string();
        }
    }
    return std::nullopt;
}

TEST_F(UniqueIdTest, RootFileSystemUuidComesFirstAsSixteenRawBytes) {
    const std::optional<std::string> device = rootBlockDevice();
    if (!device) {
        GTEST_SKIP() << "the root file system is not on a block device under /dev here";
    }
    write("machine-id", "3d1219c7c4c5404aaa1f6d2a48adfda4\n");
    const std::filesystem::path links = m_sources.disk_by_uuid_dir;
    // A FAT serial number and a link to another device do not name the root file system.
    std::filesystem::create_symlink(*device, links / "ABCD-1234");
    std::filesystem::create_symlink("/dev/null", links / "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(generate(kDefaultWithNul), kMachineBytes);

    std::filesystem::create_symlink(*device, links / "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    const std::string expected("\x0a\x1b\x2c\x3d\x4e\x5f\x60\x71\x82\x93\xa4\xb5\xc6\xd7\xe8\xf9", 16);
    EXPECT_EQ(generate(kDefaultWithNul), expected);
    EXPECT_EQ(generate("other default"), expected);
}

TEST_F(QLMachDepTest, TwoCallsOnThisMachineGiveTheSameIdentifier) {
    const std::string first = QLMachDep::GenerateUniqueId("default");
    const std::string second = QLMachDep::GenerateUniqueId("default");
    EXPECT_EQ(first, second);
    if (first != "default") {
        EXPECT_EQ(first.size(), 16u);
    }
}

TEST_F(QLMachDepTest, InitializeAndFinalizeHoldNoState) {
    EXPECT_TRUE(QLMachDep::Initialize());
    QLMachDep::Finalize();
    QLMachDep::Finalize();
    EXPECT_TRUE(QLMachDep::Initialize());
}

}  // namespace
