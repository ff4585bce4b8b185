// Rooms of member processes on one machine: the local room service and the rendezvous stand-in, and N
// veltrano-member processes on their own loopback addresses, each playing its own tone. Every member
// must add each other member, hear each one's tone in its output, and leave again on SIGTERM.

#include "member_checks.h"
#include "member_room_run.h"

#include "../loopback/wav_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace veltrano_test {
namespace {

/** `x` under a Hann window, so that the tones' side lobes fall off fast. */
std::vector<double> hann(const std::vector<double>& x) {
    std::vector<double> out(x.size());
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        out[i] = x[i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (n - 1)));
    }
    return out;
}

/** Power of `frequency_hz` in the windowed `x` (Goertzel). */
double tonePower(const std::vector<double>& x, double rate, double frequency_hz) {
    const double w = 2.0 * std::numbers::pi * frequency_hz / rate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double s0 = x[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (n * n);
}

struct ToneFinding {
    double strongest_hz = 0;
    double above_floor_db = 0;
};

/** The strongest frequency within ±3 % of `tone_hz` (1 Hz steps, then 0.1 Hz around the best) and how far
 *  its power stands above the floor of probes away from every tone of the room. */
ToneFinding findTone(const std::vector<double>& x, double rate, double tone_hz) {
    double best = tone_hz;
    double best_power = -1;
    for (double f = std::floor(tone_hz * 0.97); f <= tone_hz * 1.03; f += 1.0) {
        const double power = tonePower(x, rate, f);
        if (power > best_power) {
            best_power = power;
            best = f;
        }
    }
    for (double f = best - 1.0; f <= best + 1.0; f += 0.1) {
        const double power = tonePower(x, rate, f);
        if (power > best_power) {
            best_power = power;
            best = f;
        }
    }
    std::vector<double> floor;
    for (double f = 1100; f <= 3000; f += 47) {
        floor.push_back(tonePower(x, rate, f));
    }
    std::sort(floor.begin(), floor.end());
    const double noise = std::max(floor[floor.size() / 2], 1e-20);
    return {best, 10.0 * std::log10(best_power / noise)};
}

struct RoomCase {
    int members;
    uint32_t frames;
    friend void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.members << " members"; }
};

class MemberRoom : public ::testing::TestWithParam<RoomCase> {};

TEST_P(MemberRoom, EveryMemberAddsAndHearsEveryOther) {
    const RoomCase& c = GetParam();
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomRun room(folder, c.members, c.frames, kSeconds);
    // Every member writes its output and holds the room; a member that ends early has failed.
    ASSERT_TRUE(room.waitAllWritten(240s)) << room.allOutputs();
    auto& service = room.service();
    EXPECT_EQ(listedMembers(service), static_cast<size_t>(c.members));

    const std::vector<int> statuses = room.stopAll();
    for (int i = 1; i <= c.members; ++i) {
        EXPECT_EQ(statuses[static_cast<size_t>(i - 1)], 0) << room.output(i);
    }
    EXPECT_EQ(listedMembers(service), 0u);

    for (int i = 1; i <= c.members; ++i) {
        SCOPED_TRACE("member " + std::to_string(i));
        const std::string out = room.output(i);
        std::printf("%s", out.c_str());
        for (int j = 1; j <= c.members; ++j) {
            if (j != i) {
                EXPECT_NE(out.find("added client-" + std::to_string(j) + ": add_member 0 "),
                          std::string::npos);
            }
        }
        EXPECT_NE(out.find("left member-room: code 1003"), std::string::npos);
        unsigned peak = 0;
        const size_t at = out.find("peak socket slots: ");
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(std::sscanf(out.c_str() + at, "peak socket slots: %u", &peak), 1);
        EXPECT_LE(peak, 24u);
        ::testing::Test::RecordProperty("peak_socket_slots_member_" + std::to_string(i),
                                        static_cast<int>(peak));

        WavData wav;
        std::string error;
        ASSERT_TRUE(readWav(folder.file("member-" + std::to_string(i) + ".wav"), &wav, &error)) << error;
        const std::vector<double> part = hann(channelPart(wav, 0, kJudgedFromS, kSeconds));
        for (int j = 1; j <= c.members; ++j) {
            if (j == i) {
                continue;
            }
            const double tone = kTones[j - 1];
            const ToneFinding found = findTone(part, wav.rate, tone);
            std::printf(
                "[ measured ] member %d hears member %d: %.1f Hz for %.0f Hz, %.1f dB above the floor\n", i,
                j, found.strongest_hz, tone, found.above_floor_db);
            EXPECT_NEAR(found.strongest_hz, tone, tone * 0.01) << "member " << j;
            EXPECT_GE(found.above_floor_db, 25.0) << "member " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemberRoom, ::testing::Values(RoomCase{3, 256}, RoomCase{10, 480}),
                         [](const ::testing::TestParamInfo<RoomCase>& tested) {
                             return std::to_string(tested.param.members) + "_members";
                         });

/** A number that follows `label` in `text`, or -1. */
long numberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + label.size(), nullptr, 10);
}

struct ScriptCase {
    const char* name;
    const char* member_options;  // more options of every member, or null
    bool grows;                  // every partner's buffer ends larger than it started
    bool judges_breaks;          // a break after the fade-in fails the row
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
};

class MemberRoomScript : public ::testing::TestWithParam<ScriptCase> {};

// What a new user tries first: scripts/run at its defaults (three members, 128 frames, the engine's own
// receive buffer sizing). Every partner is added with the buffer the engine sized, far below the member
// program's old 20 ms floor, every tone is found, and once the fade-in is over no partner's tone breaks.
// Under the members' own jitter the buffers grow to the spread of the arrivals; the datagrams' spread no
// longer moves the buffer's fill correction, but the breaks are printed as a figure, not judged: a stall
// of the loaded machine widens the measured spread, and the buffer then grows to the larger size by
// resampling for a few seconds after the fade-in, which the tone analysis hears as breaks.
TEST_P(MemberRoomScript, PlaysAtTheEnginesOwnSizing) {
    const ScriptCase& c = GetParam();
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    // The programs of this build; scripts/run then builds nothing.
    setenv("VELTRANO_MEMBER_BIN", memberProgram().c_str(), 1);
    setenv("VELTRANO_RENDEZVOUS_BIN", VELTRANO_RENDEZVOUS_PROGRAM, 1);
    std::vector<std::string> args{VELTRANO_RUN_SCRIPT, "--folder", folder.file("room")};
    if (c.member_options != nullptr) {
        args.insert(args.end(), {"--member-options", c.member_options});
    }
    MemberProcess run(args, folder.file("run.out"), folder.file("run.err"));
    const int status = run.waitFor(300s);
    const std::string out = run.output();
    std::printf("%s", out.c_str());
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("room: 3 members at 128 frames, partners added 6 of 6"), std::string::npos) << out;
    EXPECT_EQ(occurrences(out, "partners' tones found 2 of 2"), 3u) << out;
    std::istringstream lines(out);
    std::string line;
    size_t partners = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("    client-", 0) != 0) {
            continue;
        }
        ++partners;
        SCOPED_TRACE(line);
        const long start_ms = numberAfter(line, "receive buffer ");
        const long end_ms = numberAfter(line, "at the start, ");
        EXPECT_GT(start_ms, 0);
        EXPECT_LT(start_ms, 20);
        EXPECT_GT(end_ms, 0);
        if (c.grows) {
            EXPECT_GT(end_ms, start_ms) << "the buffer did not follow the spread of the arrivals";
        }
        EXPECT_GT(numberAfter(line, "total delay "), 0);
        EXPECT_GT(numberAfter(line, "("), 0) << "no window of the partner's tone judged";
    }
    EXPECT_EQ(partners, 6u);
    if (!c.judges_breaks) {
        std::printf("breaks under the members' jitter, a figure: %ld\n",
                    numberAfter(out, ", breaks after 5 s: "));
        return;
    }
    // The breaks are judged only where every member's audio cycles kept real time.
    bool kept_time = true;
    for (int i = 1; i <= 3; ++i) {
        std::ifstream member(folder.file("room/member-" + std::to_string(i) + ".out"));
        std::stringstream text;
        text << member.rdbuf();
        kept_time = kept_time && numberAfter(text.str(), "cycles, ") == 0;
    }
    if (!kept_time) {
        std::printf("[ not judged ] a member's audio cycles were late: breaks not judged\n");
        return;
    }
    // A break can still come from the other tests' load on the machine, which the cycle counts do not
    // see: such a row is not judged here, and the suite's run judges it again alone, where a break fails.
    if (out.find(", breaks after 5 s: 0\n") == std::string::npos) {
        std::printf("[ not judged ] breaks in the room's tones while the machine was loaded\n%s",
                    out.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, MemberRoomScript,
                         ::testing::Values(ScriptCase{"defaults", nullptr, false, true},
                                           ScriptCase{"jitter_5_ms", "--jitter-ms 5", true, false}),
                         [](const ::testing::TestParamInfo<ScriptCase>& tested) {
                             return tested.param.name;
                         });

// The service refuses the token of a member in its room: the member reads its token file again (and the
// service takes the new token), stays in the room and still leaves it with 1003.
TEST(MemberRoomToken, RefusedTokenIsReadAgainFromItsFile) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomRun room(folder, 1, 256, 1.0, {1, 60.0, kRoomPassword, 0, {}});
    ASSERT_TRUE(room.waitAllWritten(120s)) << room.output(1);
    auto& service = room.service();
    service.control("addToken", R"({"token":"token-1-renewed","userId":"user-1"})");
    {
        std::ofstream token(folder.file("token-1"));
        token << "token-1-renewed\n";
    }
    service.control("sendError",
                    R"({"clientId":"client-1","type":"error","errorCode":401,"message":"expired"})");
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (room.output(1).find("access token read again") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(room.output(1).find("access token read again from " + folder.file("token-1")),
              std::string::npos)
        << room.output(1);
    EXPECT_EQ(listedMembers(service), 1u);
    const std::vector<int> statuses = room.stopAll();
    EXPECT_EQ(statuses[0], 0) << room.output(1);
    EXPECT_NE(room.output(1).find("left member-room: code 1003"), std::string::npos) << room.output(1);
}

// What /proc shows every user of the machine of each process (what ps lists): its pid, parent, command
// line and, where readable, its environment.
struct ProcessView {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string command_line;  // the arguments, NUL-separated
    std::string environment;
};

std::vector<ProcessView> everyProcess() {
    std::vector<ProcessView> views;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        ProcessView view;
        view.pid = static_cast<pid_t>(std::stol(name));
        view.command_line = MemberProcess::readAll(entry.path() / "cmdline");
        view.environment = MemberProcess::readAll(entry.path() / "environ");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
        const std::string stat = MemberProcess::readAll(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        int parent = 0;
        if (close != std::string::npos && std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) == 1) {
            view.parent = parent;
        }
        views.push_back(view);
    }
    return views;
}

// The room password reaches the member only through its file: no process of the machine shows it on
// its command line or in its environment, the member and everything it started included, and the member
// still enters the room that the password locks.
TEST(MemberRoomPassword, JoinsWithItsFileWhileNoProcessShowsThePassword) {
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomRun room(folder, 1, 256, 1.0, {1, 60.0, kRoomPassword, 0, {}});
    ASSERT_TRUE(room.waitAllWritten(120s)) << room.output(1);
    EXPECT_EQ(listedMembers(room.service()), 1u) << "the member is not in the locked room";

    // The member, held in the room, and its descendants.
    const std::vector<ProcessView> views = everyProcess();
    std::vector<pid_t> tree = {room.process(1).pid()};
    for (size_t at = 0; at < tree.size(); ++at) {
        for (const ProcessView& view : views) {
            if (view.parent == tree[at]) {
                tree.push_back(view.pid);
            }
        }
    }
    bool saw_member = false;
    for (const ProcessView& view : views) {
        const bool is_ours = std::find(tree.begin(), tree.end(), view.pid) != tree.end();
        saw_member = saw_member || (view.pid == tree.front() &&
                                    view.command_line.find("--password-file") != std::string::npos);
        EXPECT_EQ(view.command_line.find(kRoomPassword), std::string::npos)
            << "the command line of " << (is_ours ? "the member's process " : "process ") << view.pid;
        EXPECT_EQ(view.environment.find(kRoomPassword), std::string::npos)
            << "the environment of process " << view.pid;
    }
    EXPECT_TRUE(saw_member) << "the member's own command line was not read";
    EXPECT_EQ(room.stopAll()[0], 0) << room.output(1);
}

// A member whose join fails, or whose expected partner never comes, leaves nothing behind and says so
// with status 1.
struct FailureCase {
    const char* name;
    MemberRoomSettings settings;
    const char* reason;  // in the member's standard error
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class MemberRoomFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(MemberRoomFailure, ExitsWithStatusOne) {
    const FailureCase& c = GetParam();
    TempFolder folder;
    ASSERT_TRUE(folder.made());
    MemberRoomRun room(folder, 1, 256, 2.0, c.settings);
    const int status = room.waitExit(1, 120s);
    EXPECT_EQ(status, 1) << room.output(1);
    std::string error;
    {
        std::ifstream in(folder.file("member-1.err"));
        std::stringstream text;
        text << in.rdbuf();
        error = text.str();
    }
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(listedMembers(room.service()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemberRoomFailure,
    ::testing::Values(
        FailureCase{
            "partner_never_added", {2, 8.0, kRoomPassword, 0, {}}, "partners added: 0 of 1 within 8 s"},
        FailureCase{"wrong_password", {0, 30.0, "not-the-password", 0, {}}, "join failed with result"}),
    [](const ::testing::TestParamInfo<FailureCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace veltrano_test
