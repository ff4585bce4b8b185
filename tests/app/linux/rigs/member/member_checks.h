#pragma once
/* What the room tests ask of running member processes: waits on their output with deadlines, the tones
 * they report on SIGUSR1, and the local room service's control answers. */

#include "member_process.h"

#include <RoomServiceProcess.h>
#include <TempFolder.h>
#include <picojson.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace veltrano_test {

inline picojson::value controlJson(const veltrano::test::RoomServiceProcess& service,
                                   const std::string& command, const std::string& body = "{}") {
    picojson::value answer;
    const std::string error = picojson::parse(answer, service.control(command, body));
    if (!error.empty()) {
        throw std::runtime_error("control " + command + ": " + error);
    }
    return answer;
}

/** The client ids the service lists for `room_id`. */
inline std::vector<std::string> listedClientIds(const veltrano::test::RoomServiceProcess& service,
                                                const std::string& room_id) {
    std::vector<std::string> ids;
    const picojson::value room = controlJson(service, "room", R"({"roomId":")" + room_id + "\"}");
    if (room.get("room").is<picojson::object>()) {
        for (const auto& m : room.get("room").get("members").get<picojson::array>()) {
            ids.push_back(m.get("clientId").get<std::string>());
        }
    }
    return ids;
}

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

inline size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

/** Waits until the member's output holds `text` at least `times` times. */
inline bool saysWithin(const MemberProcess& member, const std::string& text,
                       std::chrono::milliseconds deadline, size_t times = 1) {
    return waitUntil([&] { return occurrences(member.output(), text) >= times; }, deadline);
}

/** The frequencies of the member's last "tones in output:" line. */
inline std::vector<double> lastTones(const std::string& out) {
    std::vector<double> tones;
    const size_t at = out.rfind("tones in output:");
    if (at == std::string::npos) {
        return tones;
    }
    std::istringstream line(out.substr(at + 16, out.find('\n', at) - at - 16));
    std::string word;
    while (line >> word) {
        if (word != "Hz" && word != "none") {
            tones.push_back(std::stod(word));
        }
    }
    return tones;
}

/** Asks the member for tone reports (SIGUSR1) until one holds `hz` (within 1 %) or the deadline passed. */
inline bool hearsWithin(const MemberProcess& member, double hz, std::chrono::milliseconds deadline) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        const size_t reports = occurrences(member.output(), "tones in output:");
        member.signal(SIGUSR1);
        if (!saysWithin(member, "tones in output:", std::chrono::seconds(10), reports + 1)) {
            return false;
        }
        for (double tone : lastTones(member.output())) {
            if (std::fabs(tone - hz) <= hz * 0.01) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

/** With VELTRANO_KEEP_LOGS set, a case leaves a copy of its folder (outputs, internal logs) there. */
inline void keepLogs(const TempFolder& folder, const char* name) {
    const char* keep = std::getenv("VELTRANO_KEEP_LOGS");
    if (keep != nullptr && *keep != '\0') {
        std::error_code ignored;
        std::filesystem::copy(folder.path(), std::filesystem::path(keep) / name,
                              std::filesystem::copy_options::recursive, ignored);
    }
}

}  // namespace veltrano_test
