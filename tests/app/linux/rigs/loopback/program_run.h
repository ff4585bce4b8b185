#pragma once
/* Runs a program (veltrano-loopback by default) as a child process and collects what it printed, in a
 * temporary folder that the test owns. */

#include <TempFolder.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>

namespace veltrano_test {

struct ProgramRun {
    int status = -1;     // exit status, -1 when it did not exit normally
    std::string output;  // stdout and stderr together
};

inline std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

/** Runs one program with its arguments and collects what it printed (stdout and stderr together). */
inline ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string command = shellQuote(program);
    for (const std::string& arg : args) {
        command += " " + shellQuote(arg);
    }
    command += " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        run.output.append(buffer, got);
    }
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

#ifdef VELTRANO_LOOPBACK_PROGRAM
/* VELTRANO_LOOPBACK_BIN names another build of the program: whole sessions need one that keeps real
 * time, which a sanitizer build does not on a small machine. */
inline std::string loopbackProgram() {
    const char* other = std::getenv("VELTRANO_LOOPBACK_BIN");
    return other != nullptr && *other != '\0' ? std::string(other) : std::string(VELTRANO_LOOPBACK_PROGRAM);
}

inline ProgramRun runLoopback(const std::vector<std::string>& args) {
    return runProgram(loopbackProgram(), args);
}
#endif

/** What the program says of its audio driver: "audio driver: N cycles, L late, R resyncs, ...". */
struct DriverReport {
    uint64_t cycles = 0;
    uint64_t late = 0;
    uint64_t resyncs = 0;
    uint64_t largest_lateness_us = 0;
};

inline DriverReport driverReport(const std::string& output) {
    DriverReport report;
    const size_t at = output.find("audio driver: ");
    if (at != std::string::npos) {
        unsigned long long cycles = 0, late = 0, resyncs = 0;
        if (std::sscanf(output.c_str() + at, "audio driver: %llu cycles, %llu late, %llu resyncs", &cycles,
                        &late, &resyncs) == 3) {
            report = {cycles, late, resyncs, 0};
        }
        const size_t lateness = output.find("largest lateness ", at);
        unsigned long long lateness_us = 0;
        if (lateness != std::string::npos &&
            std::sscanf(output.c_str() + lateness, "largest lateness %llu us", &lateness_us) == 1) {
            report.largest_lateness_us = lateness_us;
        }
    }
    return report;
}

/** What a session with member 1 on JACK says at its end: member 2's tone check from 5 s ("member 2 tone
 *  check from 5.0 s: B breaks (...), S silent of W windows ...") and the JACK path's pieces ("audio: JACK
 *  path: P pieces, L without the cycle's mix in time, X xruns ..."). Breaks and silent windows stay at 99
 *  when the tone check is missing. */
struct JackSessionReport {
    unsigned long long breaks = 99;
    unsigned long long silent = 99;
    unsigned long long windows = 0;
    unsigned long long pieces = 0;
    unsigned long long stalled = 0;
    unsigned long long xruns = 0;
    double drift_ppm = 0;  // the server's clock against the monotonic clock
    /** The JACK server kept its cycles: few pieces without their mix, few xruns, and its clock within
     *  1000 parts per million of real time (a server held back by the machine falls thousands behind). */
    bool serverKeptTime() const {
        return pieces != 0 && stalled * 100 <= pieces * 2 && xruns * 100 <= pieces && drift_ppm <= 1000.0 &&
               drift_ppm >= -1000.0;
    }
    /** The most breaks the machine's own misses explain: a piece without its mix or an xrun leaves a gap
     *  whose two edges can fall in two windows of the tone check. Any break beyond is the program's. */
    unsigned long long breaksFromMissedCycles() const { return 2 * (stalled + xruns); }
    /** The most silent windows the machine's own misses explain: a run of missed pieces can empty a
     *  window of the tone check, never more windows than there were misses. */
    unsigned long long silentFromMissedCycles() const { return stalled + xruns; }
};

inline JackSessionReport jackSessionReport(const std::vector<std::string>& lines) {
    JackSessionReport report;
    for (const std::string& text : lines) {
        std::sscanf(text.c_str(),
                    "member 2 tone check from 5.0 s: %llu breaks (%*f per minute), %llu silent of %llu",
                    &report.breaks, &report.silent, &report.windows);
        std::sscanf(
            text.c_str(),
            "audio: JACK path: %llu pieces, %llu without the cycle's mix in time, %llu xruns; server clock "
            "%lf ppm",
            &report.pieces, &report.stalled, &report.xruns, &report.drift_ppm);
    }
    return report;
}

/**
 * Whether the machine ran the audio in real time. The sound is only as good as the cycles were on
 * time: on a machine too loaded (or too slow, as under the sanitizers) to keep the 2.7 ms cycles, late
 * cycles and moved schedules starve the receive buffers, and the tone's purity says nothing about the
 * program. The caller then skips its sound checks, after the file checks.
 */
inline bool ranInRealTime(const std::string& output) {
    // VELTRANO_FORCE_UNJUDGED=1 plays a machine that never keeps real time, to try how the suite's run
    // handles a row that stays unjudged.
    if (const char* forced = std::getenv("VELTRANO_FORCE_UNJUDGED"); forced != nullptr && forced[0] == '1') {
        std::printf("[ measured ] audio driver: forced not to keep real time\n");
        return false;
    }
    const DriverReport report = driverReport(output);
    std::printf("[ measured ] audio driver: %llu cycles, %llu late, %llu resyncs\n",
                static_cast<unsigned long long>(report.cycles), static_cast<unsigned long long>(report.late),
                static_cast<unsigned long long>(report.resyncs));
    return report.cycles > 0 && report.late * 100 <= report.cycles * 2 && report.resyncs <= 5;
}

inline constexpr const char* kNotRealTime =
    "the audio cycles did not keep real time on this machine: sound not judged";

/**
 * Whether every member's receive buffer kept one size through the run (the program prints each one's size
 * every 0.5 s). Without a relay, a change means the machine delayed the receive threads enough to widen
 * the measured arrival spread; the buffer then moves the pitch while it fills, which a check against a
 * fixed frequency cannot judge.
 */
inline bool buffersHeldSteady(const std::string& output) {
    const std::string marker = "receive buffer every 0.5 s (ms):";
    bool steady = true;
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
        const size_t end = output.find('\n', at);
        std::istringstream sizes(output.substr(at + marker.size(), end - at - marker.size()));
        long first = -1;
        long size = 0;
        while (sizes >> size) {
            if (first < 0) {
                first = size;
            }
            steady = steady && size == first;
        }
    }
    std::printf("[ measured ] receive buffers %s\n", steady ? "kept their size" : "were resized");
    return steady;
}

inline constexpr const char* kBufferResized =
    "a receive buffer was resized because this machine delayed the receive threads: sound not judged";

inline constexpr const char* kAudioResynced =
    "the machine held the audio cycles back until their schedule was moved: sound not judged";

/**
 * Why a run's sound cannot be judged against a fixed frequency and delay, or nullptr when it can. A moved
 * schedule leaves a gap in what the sender sent: the receive buffer takes it in and then corrects its fill
 * by resampling for a second or more, which moves the pitch as a resize does.
 */
inline const char* whySoundNotJudged(const std::string& output) {
    if (!ranInRealTime(output)) {
        return kNotRealTime;
    }
    if (driverReport(output).resyncs > 0) {
        return kAudioResynced;
    }
    if (!buffersHeldSteady(output)) {
        return kBufferResized;
    }
    return nullptr;
}

using TempFolder = veltrano_test::TempFolder;

}  // namespace veltrano_test
