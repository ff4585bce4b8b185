#pragma once

// Captures the internal log of one test: starts it at VERBOSE into a temporary folder and hands back
// every line written when it is finished.

#include <vtinternallog.h>

#include <TempFolder.h>

#include <fstream>
#include <string>
#include <vector>

namespace veltrano_test {

class CapturedLog {
public:
    CapturedLog() : m_folder("appsync-log") {
        auto log = VELTRANO::IVTInternalLog::getSingletonInstance();
        log->setLogLevel(VELTRANO::IVTInternalLog::VERBOSE);
        log->start(m_folder.path().string() + "/");
    }
    ~CapturedLog() {
        if (!m_ended) {
            VELTRANO::IVTInternalLog::getSingletonInstance()->end();
        }
        VELTRANO::IVTInternalLog::getSingletonInstance()->setLogLevel(
            VELTRANO::IVTInternalLog::kDefaultLevel);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    /** Ends the log and returns its lines without the 20-character time stamp. */
    std::vector<std::string> finish() {
        VELTRANO::IVTInternalLog::getSingletonInstance()->end();
        m_ended = true;
        std::vector<std::string> lines;
        for (const char* name : {"VTInternalLog0", "VTInternalLog1", "VTInternalLog2"}) {
            std::ifstream file(m_folder.file(name));
            std::string line;
            while (std::getline(file, line)) {
                lines.push_back(line.size() > 20 ? line.substr(20) : line);
            }
        }
        return lines;
    }

    /** The lines that hold `text`. */
    static std::vector<std::string> holding(const std::vector<std::string>& lines, const std::string& text) {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    TempFolder m_folder;
    bool m_ended = false;
};

}  // namespace veltrano_test
