#pragma once

#include "NavigatorDelegate.h"
#include "UpdateCheckState.h"

#include <cstdint>
#include <optional>
#include <string>

namespace VELTRANO {

/** The navigator's read side. Addresses are rebuilt and the prompts re-read on every call. Main thread. */
class NavigatorDataSource {
public:
    virtual ~NavigatorDataSource() = default;

    virtual std::string getEulaUri() const = 0;
    virtual std::string getPrivacyPolicyUri() const = 0;
    virtual std::string getWebsiteTermsOfUseUri() const = 0;
    virtual std::string getInquiryUri() const = 0;
    virtual UpdateCheckState getAutoUpdateCheckState() const = 0;
    virtual UpdateCheckState getManualUpdateCheckState() const = 0;
    /** The address of a web-content key ("news", "faq", "download", ...); "" when there is none. */
    virtual std::string getWebContentUri(const std::string& key) const = 0;
    /** The manual page of a manual key ("top", "audioDevice", ...); "" when there is none. */
    virtual std::string getManualContentUri(const std::string& key) const = 0;
    /** The FAQ page of a FAQ key ("top", "deviceError"); "" when there is none. */
    virtual std::string getFaqContentUri(const std::string& key) const = 0;
    virtual bool isTutorialPresented(const std::string& key) const = 0;
    virtual bool shouldEditProfile() const = 0;
    virtual bool shouldAlertAccountDeletion() const = 0;
    /** The running version, "major.minor.patch"; "" when unknown. */
    virtual std::string getCurrentVersion() const = 0;
    /** The version the last successful check reported; "" before. */
    virtual std::string getNewVersion() const = 0;
    virtual bool shouldAlertExternalLink() const = 0;
    /** The stored zoom factor; none when the preference holds none. */
    virtual std::optional<int64_t> getZoomFactor() const = 0;
    virtual int64_t getChatFontSizeOffset() const = 0;
    virtual bool isDisabledGpu() const = 0;

protected:
    NavigatorDataSource() = default;
    NavigatorDataSource(const NavigatorDataSource&) = default;
    NavigatorDataSource& operator=(const NavigatorDataSource&) = default;
    NavigatorDataSource(NavigatorDataSource&&) = default;
    NavigatorDataSource& operator=(NavigatorDataSource&&) = default;
};

/** Both sides of the navigator. */
class INavigator : public NavigatorDataSource, public NavigatorDelegate {
public:
    ~INavigator() override = default;

protected:
    INavigator() = default;
    INavigator(const INavigator&) = default;
    INavigator& operator=(const INavigator&) = default;
    INavigator(INavigator&&) = default;
    INavigator& operator=(INavigator&&) = default;
};

}  // namespace VELTRANO
