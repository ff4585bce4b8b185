#pragma once

#include <EventLog.h>

#include <string>

namespace VELTRANO {

/** The read side of the core's usage-event log context. */
class LogContextDataSource {
public:
    virtual ~LogContextDataSource() = default;

    /** Whether usage events may be sent (the preference "isEnabledLog"). */
    virtual bool isEnabledLog() const = 0;
    /** The account's log id; empty until the account sets it. */
    virtual std::string getAccountLogId() const = 0;

protected:
    LogContextDataSource() = default;
    LogContextDataSource(const LogContextDataSource&) = default;
    LogContextDataSource& operator=(const LogContextDataSource&) = default;
    LogContextDataSource(LogContextDataSource&&) = default;
    LogContextDataSource& operator=(LogContextDataSource&&) = default;
};

/** The write side of the core's usage-event log context. */
class LogContextDelegate {
public:
    virtual ~LogContextDelegate() = default;

    virtual void setAccountLogId(const std::string& log_id) = 0;
    /** Switches the usage-event logger on or off according to the current settings. */
    virtual void activateLogger() = 0;
    /**
     * While usage logging is enabled: adds the common fields to `event` (the caller's record is
     * changed) and queues it; otherwise drops it.
     */
    virtual void sendLog(evtlog::EVENT_LOG& event) const = 0;
    /** While usage logging is enabled, queues a flush of the events queued so far. */
    virtual void flushLogs() = 0;

protected:
    LogContextDelegate() = default;
    LogContextDelegate(const LogContextDelegate&) = default;
    LogContextDelegate& operator=(const LogContextDelegate&) = default;
    LogContextDelegate(LogContextDelegate&&) = default;
    LogContextDelegate& operator=(LogContextDelegate&&) = default;
};

/** The core's log context, which the engine, the recorder and the checker hold weakly. Main thread. */
class ILogContext : public LogContextDataSource, public LogContextDelegate {
public:
    ~ILogContext() override = default;

protected:
    ILogContext() = default;
    ILogContext(const ILogContext&) = default;
    ILogContext& operator=(const ILogContext&) = default;
    ILogContext(ILogContext&&) = default;
    ILogContext& operator=(ILogContext&&) = default;
};

}  // namespace VELTRANO
