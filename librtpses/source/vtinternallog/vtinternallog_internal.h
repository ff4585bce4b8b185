#pragma once

// The process-wide internal log behind IVTInternalLog.

#include "vtinternallog.h"

#include "mqueue.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace VELTRANO {

class VTInternalLog final : public IVTInternalLog {
public:
    VTInternalLog();
    ~VTInternalLog() override;
    VTInternalLog(const VTInternalLog&) = delete;
    VTInternalLog& operator=(const VTInternalLog&) = delete;
    VTInternalLog(VTInternalLog&&) = delete;
    VTInternalLog& operator=(VTInternalLog&&) = delete;

    void start(const std::string& folder) override;
    void end() override;
    void addLine(FACILITY facility, LEVEL level, const std::string& text) override;
    void setLogLevel(LEVEL level) override;

    static constexpr uint32_t kNumberOfFiles = 3;
    static constexpr uint32_t kLinesPerFile = 5000;

private:
    void runWriter(const std::string& folder);

    std::vector<std::string> m_facilityNames;
    std::vector<std::string> m_levelNames;
    std::thread m_writer;
    std::atomic<int32_t> m_level{kDefaultLevel};
    // An empty text is the writer's wake-up sentinel; real lines always end with a line feed.
    mqueue::MessageQueue<std::string> m_queue;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_started{false};
};

/** Replaces CR, LF, TAB and the other control characters by "\r", "\n", "\t" and "\xHH", so that a text
 *  always stays on its own line. */
std::string escapeLogText(const std::string& text);

}  // namespace VELTRANO
