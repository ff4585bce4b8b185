#pragma once

#include <ILogContext.h>

#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO::CoreStandin {

/**
 * A log context that records usage events instead of uploading them: in order, and, when given a file,
 * also as one JSON object per line. While logging is disabled events are dropped, as the real context
 * drops them. Any thread.
 */
class StandinLogContext final : public ILogContext {
public:
    /** Records in memory only, or also appends JSON lines to `jsonl_path` when it is not empty. */
    explicit StandinLogContext(std::string jsonl_path = std::string());

    bool isEnabledLog() const override;
    std::string getAccountLogId() const override;
    void setAccountLogId(const std::string& log_id) override;
    void activateLogger() override;
    void sendLog(evtlog::EVENT_LOG& event) const override;
    void flushLogs() override;

    void setEnabledLog(bool enabled);
    /** The events kept so far, oldest first. */
    std::vector<evtlog::EVENT_LOG> records() const;
    int flushCount() const;

private:
    std::string m_jsonl_path;
    mutable std::mutex m_mutex;
    bool m_is_enabled = true;
    std::string m_account_log_id;
    mutable std::vector<evtlog::EVENT_LOG> m_records;
    int m_flushes = 0;
};

}  // namespace VELTRANO::CoreStandin
