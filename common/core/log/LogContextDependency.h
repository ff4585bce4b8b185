#pragma once

#include <Platform.h>

#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

/** What the usage events take from the account. Any thread. */
class LogAccountSource {
public:
    virtual ~LogAccountSource() = default;
    virtual std::string getUserId() const = 0;
    virtual std::string getIndividualId() const = 0;
    /** The account system the events belong to (the event's "account_system"). */
    virtual std::string getLoginSystemName() const = 0;

protected:
    LogAccountSource() = default;
    LogAccountSource(const LogAccountSource&) = default;
    LogAccountSource& operator=(const LogAccountSource&) = default;
    LogAccountSource(LogAccountSource&&) = default;
    LogAccountSource& operator=(LogAccountSource&&) = default;
};

/** What the usage events take from the preferences. Any thread. */
class LogPreferencesSource {
public:
    virtual ~LogPreferencesSource() = default;
    /** The preference "isEnabledLog" (on by default). */
    virtual bool isEnabledLog() const = 0;

protected:
    LogPreferencesSource() = default;
    LogPreferencesSource(const LogPreferencesSource&) = default;
    LogPreferencesSource& operator=(const LogPreferencesSource&) = default;
    LogPreferencesSource(LogPreferencesSource&&) = default;
    LogPreferencesSource& operator=(LogPreferencesSource&&) = default;
};

/** What the usage events take from the system store. Any thread. */
class LogSystemSource {
public:
    virtual ~LogSystemSource() = default;
    /** None while unset (counts as not desktop). */
    virtual std::optional<Platform> getPlatform() const = 0;
    virtual std::string getOsVersion() const = 0;
    /** "major.minor.patch"; none when unknown. */
    virtual std::optional<std::string> getAppVersion() const = 0;

protected:
    LogSystemSource() = default;
    LogSystemSource(const LogSystemSource&) = default;
    LogSystemSource& operator=(const LogSystemSource&) = default;
    LogSystemSource(LogSystemSource&&) = default;
    LogSystemSource& operator=(LogSystemSource&&) = default;
};

/** The log context's way to its sources; each may be gone (null). */
class LogContextDependency {
public:
    virtual ~LogContextDependency() = default;
    virtual std::shared_ptr<LogAccountSource> accountDataSource() const = 0;
    virtual std::shared_ptr<LogPreferencesSource> preferencesDataSource() const = 0;
    virtual std::shared_ptr<LogSystemSource> systemDataSource() const = 0;

protected:
    LogContextDependency() = default;
    LogContextDependency(const LogContextDependency&) = default;
    LogContextDependency& operator=(const LogContextDependency&) = default;
    LogContextDependency(LogContextDependency&&) = default;
    LogContextDependency& operator=(LogContextDependency&&) = default;
};

}  // namespace VELTRANO
