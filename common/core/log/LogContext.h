#pragma once

#include "ILogContext.h"
#include "LogContextDependency.h"

#include <EventLoggerCore.h>

#include <memory>
#include <mutex>
#include <string>

namespace VELTRANO {

/**
 * Switches the usage-event logger with the preference "isEnabledLog" (bus key 22), keeps the account's
 * log id, stamps every event with the common fields (user, device, platform, versions) and queues it.
 * Any thread: the log id is under a lock, events are built on the calling thread.
 */
class LogContext final : public ILogContext, public std::enable_shared_from_this<LogContext> {
public:
    LogContext(evtlog::EventLoggerCore* logger, const std::shared_ptr<LogContextDependency>& dependency);
    ~LogContext() override = default;
    LogContext(const LogContext&) = delete;
    LogContext& operator=(const LogContext&) = delete;
    LogContext(LogContext&&) = delete;
    LogContext& operator=(LogContext&&) = delete;

    /** Subscribes to key 22, hands `version` to the logger and applies the preference. */
    void initialize(const std::string& version);
    void finalize();

    bool isEnabledLog() const override;
    std::string getAccountLogId() const override;
    void setAccountLogId(const std::string& log_id) override;
    void activateLogger() override;
    void sendLog(evtlog::EVENT_LOG& event) const override;
    void flushLogs() override;

private:
    void appendCommonFields(evtlog::EVENT_LOG& event) const;

    evtlog::EventLoggerCore* m_logger;
    mutable std::mutex m_mutex;
    std::string m_account_log_id;
    std::weak_ptr<LogContextDependency> m_dependency;
};

}  // namespace VELTRANO
