#include "vtinternallog_internal.h"

#include "vtlogfilewithrotation_internal.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

namespace VELTRANO {

namespace {

const char kBaseName[] = "VTInternalLog";
const char kStartLine[] = "------- Start logging -------";
const char kEndLine[] = "------- End logging -------";

std::string localTimeStamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    const size_t length = std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S", &local);
    return std::string(stamp, length);
}

}  // namespace

std::string escapeLogText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "\\x%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

VTInternalLog::VTInternalLog()
    : m_facilityNames{"NSGM", "P2PCLIENT", "ROOM", "WEBSOCKET", "HTTP", "SIGNALING", "DTLSSRTP", "OTHER", ""},
      m_levelNames{"EMERG", "ARERT", "CRIT", "ERR", "WARNING", "INFO", "DEBUG", "VERBOSE", ""} {}

VTInternalLog::~VTInternalLog() {
    end();
}

void VTInternalLog::setLogLevel(LEVEL level) {
    m_level.store(level);
}

void VTInternalLog::addLine(FACILITY facility, LEVEL level, const std::string& text) {
    // The setting is not checked, so a level past the name table is refused here.
    if (!m_started.load() || facility < NSGM || facility > OTHER || level < EMERG || level > VERBOSE ||
        level > m_level.load()) {
        return;
    }
    try {
        std::string line = localTimeStamp();
        line += ' ';
        line += m_levelNames[static_cast<size_t>(level)];
        line += ' ';
        line += m_facilityNames[facility - NSGM];
        line += ' ';
        line += escapeLogText(text);
        line += '\n';
        m_queue.post(line);
    } catch (const std::exception&) {
        // Logging never fails towards its caller: a line that cannot be made is lost.
    }
}

void VTInternalLog::start(const std::string& folder) {
    if (m_started.load()) {
        end();
    }
    m_stop.store(false);
    // A writer that ended on an error is still joinable.
    if (m_writer.joinable()) {
        m_writer.join();
    }
    // Without its separator the files would land beside the folder instead of in it.
    std::string directory = folder;
    if (!directory.empty() && directory.back() != '/') {
        directory += '/';
    }
    try {
        m_writer = std::thread([this, directory] { runWriter(directory); });
    } catch (const std::system_error&) {
        return;
    }
    m_started.store(true);
    addLine(OTHER, INFO, kStartLine);
}

void VTInternalLog::end() {
    if (!m_started.load()) {
        return;
    }
    m_stop.store(true);
    addLine(OTHER, INFO, kEndLine);
    // The end line may be filtered out by the level; the sentinel wakes the writer in any case.
    try {
        m_queue.post(std::string());
    } catch (const std::exception&) {
    }
    if (m_writer.joinable()) {
        m_writer.join();
    }
    m_started.store(false);
}

void VTInternalLog::runWriter(const std::string& folder) {
    try {
        VTLogFileWithRotation file({kNumberOfFiles, kLinesPerFile, folder, kBaseName});
        file.open();
        // Every line queued before the sentinel is written, so end() loses nothing.
        for (;;) {
            std::string line = m_queue.get();
            if (line.empty()) {
                if (m_stop.load()) {
                    break;
                }
                continue;
            }
            file.writeLine(line);
        }
        file.close();
    } catch (const std::exception&) {
        // The writer ends; later lines stay queued until the next start.
    }
}

std::shared_ptr<IVTInternalLog> IVTInternalLog::getSingletonInstance() {
    static std::mutex instance_mutex;
    static std::shared_ptr<IVTInternalLog> instance;
    std::lock_guard<std::mutex> lock(instance_mutex);
    if (!instance) {
        instance = std::make_shared<VTInternalLog>();
    }
    return instance;
}

}  // namespace VELTRANO
