/*
 * Gates usage events by a preference and stamps them before they reach the logger. A change of the
 * preference arrives over the bus and ends in activateLogger, while sendLog and flushLogs read the
 * preference again on each call and do not rely on the logger's switch. A missing preferences
 * source counts as logging disabled. The object must already be owned by a shared_ptr when
 * initialize runs, because the subscription is made with weak_from_this.
 */
#include "LogContext.h"

#include <BroadcastProvider.h>
#include <Broadcaster.h>
#include <PlatformUtility.h>

namespace VELTRANO {

LogContext::LogContext(evtlog::EventLoggerCore* logger,
                       const std::shared_ptr<LogContextDependency>& dependency)
    : m_logger(logger), m_dependency(dependency) {}

void LogContext::initialize(const std::string& version) {
    if (const auto bus = BroadcastProvider::broadcaster()) {
        const std::weak_ptr<LogContext> weak = weak_from_this();
        // The callback holds only a weak pointer, so the subscription does not keep the context
        // alive and a late notification does nothing.
        bus->subscribe(weak, Notification::Key::logEnabled, [weak](const Notification&) {
            if (const auto self = weak.lock()) {
                self->activateLogger();
            }
        });
    }
    if (m_logger != nullptr) {
        m_logger->setVersion(version);
    }
    activateLogger();
}

void LogContext::finalize() {
    if (const auto bus = BroadcastProvider::broadcaster()) {
        bus->unsubscribe(weak_from_this(), Notification::Key::logEnabled);
    }
}

bool LogContext::isEnabledLog() const {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDataSource() : nullptr;
    return preferences != nullptr && preferences->isEnabledLog();
}

std::string LogContext::getAccountLogId() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_account_log_id;
}

void LogContext::setAccountLogId(const std::string& log_id) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_account_log_id = log_id;
}

void LogContext::activateLogger() {
    const auto dependency = m_dependency.lock();
    // Without preferences the logger keeps its current switch position instead of being turned
    // off.
    if (m_logger != nullptr && dependency && dependency->preferencesDataSource()) {
        m_logger->setEnable(isEnabledLog());
    }
}

void LogContext::sendLog(evtlog::EVENT_LOG& event) const {
    if (m_logger == nullptr || !isEnabledLog()) {
        return;
    }
    appendCommonFields(event);
    m_logger->putEvent(event);
}

void LogContext::flushLogs() {
    if (m_logger != nullptr && isEnabledLog()) {
        m_logger->putFlushEvent();
    }
}

void LogContext::appendCommonFields(evtlog::EVENT_LOG& event) const {
    const auto dependency = m_dependency.lock();
    const auto system = dependency ? dependency->systemDataSource() : nullptr;
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    const std::optional<Platform> platform = system ? system->getPlatform() : std::nullopt;
    auto& fields = event.text_params;
    // An unset platform is treated like a non-desktop one: the log id itself becomes user_id and
    // no other field is added. On desktop user_id is the account's user id and the log id moves to
    // hashed_log_id.
    if (!platform.has_value() || !PlatformUtility::isDesktop(*platform)) {
        fields["user_id"] = getAccountLogId();
        return;
    }
    fields["user_id"] = account ? account->getUserId() : std::string();
    fields["hashed_log_id"] = getAccountLogId();
    fields["device_id"] = account ? account->getIndividualId() : std::string();
    fields["platform"] = PlatformUtility::key(*platform);
    // system cannot be null here, since the platform value can only have come from it.
    fields["os_version"] = system->getOsVersion();
    fields["app_version"] = system->getAppVersion().value_or(std::string());
}

}  // namespace VELTRANO
