#pragma once

// Process-wide internal diagnostic log. Callers on any thread format a line and queue it; one writer
// thread appends the lines to three rotating files "VTInternalLog0" .. "VTInternalLog2" of 5000 lines each.
// A line reads: "%Y/%m/%d %H:%M:%S" local time, level name, facility name, message and fields, separated by
// single spaces. Control characters in the text are escaped ("\r", "\n", "\t", "\xHH") so that text from
// peers cannot forge lines.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace VELTRANO {

class IVTInternalLog {
public:
    /** Facility of a line; written by name. Values outside 16..23 are dropped. */
    enum FACILITY : uint32_t {
        NSGM = 16,       // "NSGM"
        P2PCLIENT = 17,  // "P2PCLIENT"
        ROOM = 18,       // "ROOM"
        WEBSOCKET = 19,  // "WEBSOCKET"
        HTTP = 20,       // "HTTP"
        SIGNALING = 21,  // "SIGNALING"
        DTLSSRTP = 22,   // "DTLSSRTP"
        OTHER = 23,      // "OTHER"
    };

    /** Syslog-style level of a line; written by name. Negative levels are dropped. */
    enum LEVEL : int32_t {
        EMERG = 0,    // "EMERG"
        ARERT = 1,    // "ARERT" (spelled so in the files)
        CRIT = 2,     // "CRIT"
        ERR = 3,      // "ERR"
        WARNING = 4,  // "WARNING"
        INFO = 5,     // "INFO"
        DEBUG = 6,    // "DEBUG"
        VERBOSE = 7,  // "VERBOSE"
    };

    /** The default level setting: lines above it are dropped. */
    static constexpr LEVEL kDefaultLevel = INFO;

    virtual ~IVTInternalLog() = default;

    /** Starts (or restarts) writing into `folder`, which ends with a separator and exists already; writes
     *  "------- Start logging -------". Continues the most recently written file of the folder. Call from
     *  the controlling thread only (launch and quit). */
    virtual void start(const std::string& folder) = 0;

    /** Writes "------- End logging -------" (when the level allows), writes every line queued before it and
     *  stops the writer; blocks until the writer has ended. No effect when not started. Controlling thread
     *  only. */
    virtual void end() = 0;

    /** Formats the line on the caller's thread and queues it; never touches the disk and never fails
     *  towards the caller. Dropped when not started, when the facility is outside 16..23, or when the
     *  level is negative or above the setting. Any thread. */
    virtual void addLine(FACILITY facility, LEVEL level, const std::string& text) = 0;

    /** Sets the highest level that is written (default 5, INFO); kept across start and end. Any thread. */
    virtual void setLogLevel(LEVEL level) = 0;

    /** The one process-wide log, made on the first call. Any thread. */
    static std::shared_ptr<IVTInternalLog> getSingletonInstance();

protected:
    IVTInternalLog() = default;
    IVTInternalLog(const IVTInternalLog&) = default;
    IVTInternalLog& operator=(const IVTInternalLog&) = default;
    IVTInternalLog(IVTInternalLog&&) = default;
    IVTInternalLog& operator=(IVTInternalLog&&) = default;
};

/** Adds the message as one line of the process-wide log. Any thread; never blocks on the disk. */
void addILog(const std::string& message, IVTInternalLog::FACILITY facility, IVTInternalLog::LEVEL level);

/** Adds the message followed, for each field in key order, by " key:value" (values in signed decimal).
 *  Example: "RTP-SES leave" with {"ret": 0, "roomid": "r1"} gives "RTP-SES leave ret:0 roomid:r1". */
void addILog(const std::string& message, const std::map<std::string, int32_t>& fields,
             IVTInternalLog::FACILITY facility, IVTInternalLog::LEVEL level);

/** As above with text values. */
void addILog(const std::string& message, const std::map<std::string, std::string>& fields,
             IVTInternalLog::FACILITY facility, IVTInternalLog::LEVEL level);

}  // namespace VELTRANO

/** Plain-function entry of the first addILog form: facility 16..23, level 0..7, `text` a zero-terminated
 *  string copied before return (a null text is ignored). Any thread; never blocks on the disk. */
void vtinternallog_addLine(uint32_t facility, uint32_t level, const char* text);
