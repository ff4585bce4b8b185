#pragma once

#include <LogContextDependency.h>
#include <LogCreator.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace VELTRANO {

class AccountDataSource;
class ILogContext;
class SettingsManager;
class SystemStore;

/**
 * What the usage-event log context and the log creator read of the core: the account, the preference
 * "isEnabledLog", the platform and versions, and the log context. The composition root fills it as it
 * builds those parts; a part not there (yet, or any more) answers as absent. Any thread: the parts are
 * held weakly under a lock, so a read racing a change of account sees the old or the new one.
 */
class CoreLogSources final : public LogContextDependency,
                             public LogCreatorDependency,
                             public LogAccountSource,
                             public LogPreferencesSource,
                             public LogSystemSource,
                             public std::enable_shared_from_this<CoreLogSources> {
public:
    CoreLogSources() = default;
    ~CoreLogSources() override = default;
    CoreLogSources(const CoreLogSources&) = delete;
    CoreLogSources& operator=(const CoreLogSources&) = delete;
    CoreLogSources(CoreLogSources&&) = delete;
    CoreLogSources& operator=(CoreLogSources&&) = delete;

    void setAccount(const std::shared_ptr<AccountDataSource>& account);
    void setSettingsManager(const std::shared_ptr<SettingsManager>& settings);
    void setSystemStore(const std::shared_ptr<SystemStore>& system);
    void setLogContext(const std::shared_ptr<ILogContext>& log_context);

    // LogContextDependency and LogCreatorDependency: this object for each source that is there.
    std::shared_ptr<LogAccountSource> accountDataSource() const override;
    std::shared_ptr<LogPreferencesSource> preferencesDataSource() const override;
    std::shared_ptr<LogSystemSource> systemDataSource() const override;
    std::shared_ptr<LogContextDelegate> logContextDelegate() const override;

    // LogAccountSource
    std::string getUserId() const override;
    std::string getIndividualId() const override;
    std::string getLoginSystemName() const override;
    // LogPreferencesSource
    bool isEnabledLog() const override;
    // LogSystemSource
    std::optional<Platform> getPlatform() const override;
    std::string getOsVersion() const override;
    std::optional<std::string> getAppVersion() const override;

private:
    std::shared_ptr<AccountDataSource> account() const;
    std::shared_ptr<SystemStore> system() const;

    mutable std::mutex m_mutex;
    std::weak_ptr<AccountDataSource> m_account;
    std::weak_ptr<SettingsManager> m_settings;
    std::weak_ptr<SystemStore> m_system;
    std::weak_ptr<ILogContext> m_log_context;
};

}  // namespace VELTRANO
