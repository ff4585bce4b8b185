#pragma once

// Starts the process-wide internal log in a fresh folder at the most verbose level and finds lines in its
// files. ctest runs every test case in a process of its own, so one watch per test owns the log.

#include <vtinternallog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace veltrano_test {

class RealtimeLogWatch {
public:
    RealtimeLogWatch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-rtlog-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        m_folder = made != nullptr ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
        auto log = VELTRANO::IVTInternalLog::getSingletonInstance();
        log->setLogLevel(VELTRANO::IVTInternalLog::VERBOSE);
        log->start((m_folder / "").string());
    }
    ~RealtimeLogWatch() {
        VELTRANO::IVTInternalLog::getSingletonInstance()->end();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    RealtimeLogWatch(const RealtimeLogWatch&) = delete;
    RealtimeLogWatch& operator=(const RealtimeLogWatch&) = delete;

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (int i = 0; i < 3; ++i) {
            std::ifstream file(m_folder / ("VTInternalLog" + std::to_string(i)));
            for (std::string line; std::getline(file, line);) {
                out.push_back(line);
            }
        }
        return out;
    }

    /** Lines that contain every one of `parts`. */
    std::vector<std::string> matching(const std::vector<std::string>& parts) const {
        std::vector<std::string> out;
        for (const std::string& line : lines()) {
            bool all = true;
            for (const std::string& part : parts) {
                all = all && line.find(part) != std::string::npos;
            }
            if (all) {
                out.push_back(line);
            }
        }
        return out;
    }

    /** Waits (bounded) until at least `count` lines contain every one of `parts`. */
    bool waitFor(const std::vector<std::string>& parts, size_t count = 1,
                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
        const auto until = std::chrono::steady_clock::now() + deadline;
        while (std::chrono::steady_clock::now() < until) {
            if (matching(parts).size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return matching(parts).size() >= count;
    }

    /** Writes a marker line and waits until it is in the files: every line logged before is there too. */
    bool flush() const {
        static int counter = 0;
        const std::string marker = "log watch marker " + std::to_string(++counter);
        VELTRANO::addILog(marker, VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::ERR);
        return waitFor({marker});
    }

private:
    std::filesystem::path m_folder;
};

}  // namespace veltrano_test
