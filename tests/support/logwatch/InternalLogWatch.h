#pragma once
/* Starts the process-wide internal log in a fresh temporary folder and finds lines in its files. One
 * watcher per test owns the log (the tests of a process run one after another). */

#include <vtinternallog.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace veltrano_test {

class InternalLogWatch {
public:
    /** `level`, when given, is set before the log starts and the default level comes back at the watch's
     *  end (the tests that follow in the same process find the level they would find alone); without it
     *  the log keeps its level. */
    explicit InternalLogWatch(std::optional<VELTRANO::IVTInternalLog::LEVEL> level = std::nullopt)
        : m_sets_level(level.has_value()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrano-log-XXXXXX").string();
        // Without a folder of its own the watch would remove the shared temporary folder at the end.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("internal log watch: no temporary folder");
        }
        m_folder = pattern;
        auto log = VELTRANO::IVTInternalLog::getSingletonInstance();
        if (level.has_value()) {
            log->setLogLevel(*level);
        }
        log->start((m_folder / "").string());
    }
    ~InternalLogWatch() {
        end();
        if (m_sets_level) {
            VELTRANO::IVTInternalLog::getSingletonInstance()->setLogLevel(
                VELTRANO::IVTInternalLog::kDefaultLevel);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    InternalLogWatch(const InternalLogWatch&) = delete;
    InternalLogWatch& operator=(const InternalLogWatch&) = delete;

    /** Ends the log (once): every line written before is in the files, and nothing later is added. */
    void end() {
        if (!m_ended) {
            VELTRANO::IVTInternalLog::getSingletonInstance()->end();
            m_ended = true;
        }
    }

    /** Every line written so far, oldest file first. */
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
    bool m_sets_level;
    bool m_ended = false;
};

/** For checks after the fact: the log at level VERBOSE, ended before it is read, so every line is there. */
class LogCapture {
public:
    std::vector<std::string> lines() {
        m_watch.end();
        return m_watch.lines();
    }
    /** Lines that hold every one of the needles. */
    std::vector<std::string> matching(const std::vector<std::string>& needles) {
        m_watch.end();
        return m_watch.matching(needles);
    }
    size_t count(const std::string& needle) { return matching({needle}).size(); }

private:
    InternalLogWatch m_watch{VELTRANO::IVTInternalLog::VERBOSE};
};

}  // namespace veltrano_test
