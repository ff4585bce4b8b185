#pragma once

#include <Language.h>
#include <Platform.h>
#include <Version.h>

#include <optional>
#include <string>

namespace VELTRANO {

/** Where the core runs: platform, language, versions and the localised post texts. Any thread. */
class SystemDataSource {
public:
    virtual ~SystemDataSource() = default;

    virtual std::optional<Platform> getPlatform() const = 0;
    virtual std::optional<Language> getLanguage() const = 0;
    virtual std::optional<Version> getAppVersion() const = 0;
    virtual std::string getOsVersion() const = 0;
    virtual std::string getI18nTweetTemplate() const = 0;
    virtual std::string getI18nEllipsis() const = 0;

protected:
    SystemDataSource() = default;
    SystemDataSource(const SystemDataSource&) = default;
    SystemDataSource& operator=(const SystemDataSource&) = default;
    SystemDataSource(SystemDataSource&&) = default;
    SystemDataSource& operator=(SystemDataSource&&) = default;
};

}  // namespace VELTRANO
