#pragma once

#include "NavigatorDataSource.h"
#include "NavigatorDependency.h"

#include <BroadcastProvider.h>
#include <WidgetBroadcastProvider.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace VELTRANO {

class WidgetManager;

/**
 * Everything that leads the user elsewhere: the addresses of the web content, manual and FAQ pages per
 * country, language and platform; the update check and its result; the two persisted prompts ("state.json",
 * re-read on every query); the navigation preferences (tutorials, zoom, chat font, external-link alert);
 * and a GPU switch for the run. Every change is announced as a widget of the navigation panel (25).
 *
 * Every operation reads its collaborators afresh through the weak dependency; a missing one gives the
 * stated fallback ("" / false / 0, zoom 100, external-link alert true) and setters then do nothing.
 * Made with `std::make_shared`. Main thread.
 */
class Navigator final : public std::enable_shared_from_this<Navigator>,
                        public INavigator,
                        public BroadcastProvider,
                        public WidgetBroadcastProvider {
public:
    /** The deployment parameter mixed into the update list's digest. */
    static constexpr const char* kHashSecretParam = "update_check_hash_secret";
    /** The deployment parameter naming the host of the built-in download page ("https://HOST/play/dl/"). */
    static constexpr const char* kDownloadHostParam = "download_page_host";
    /** The FAQ page file of every platform. */
    static constexpr const char* kFaqFile = "index_pc.html";

    Navigator(const std::shared_ptr<NavigatorDependency>& dependency,
              const std::shared_ptr<WidgetManager>& widget_manager);
    ~Navigator() override = default;
    Navigator(const Navigator&) = delete;
    Navigator& operator=(const Navigator&) = delete;
    Navigator(Navigator&&) = delete;
    Navigator& operator=(Navigator&&) = delete;

    /** Subscribes to the country (0) and session-state (3) notifications, then announces widgets 20, 21. */
    void initialize();
    void finalize();

    /** The built-in download page, "" when the installation names no host. */
    static std::string builtInDownloadUri();

    // NavigatorDataSource
    std::string getEulaUri() const override;
    std::string getPrivacyPolicyUri() const override;
    std::string getWebsiteTermsOfUseUri() const override;
    std::string getInquiryUri() const override;
    UpdateCheckState getAutoUpdateCheckState() const override { return m_auto_state; }
    UpdateCheckState getManualUpdateCheckState() const override { return m_manual_state; }
    std::string getWebContentUri(const std::string& key) const override;
    std::string getManualContentUri(const std::string& key) const override;
    std::string getFaqContentUri(const std::string& key) const override;
    bool isTutorialPresented(const std::string& key) const override;
    bool shouldEditProfile() const override;
    bool shouldAlertAccountDeletion() const override;
    std::string getCurrentVersion() const override;
    std::string getNewVersion() const override { return m_new_version; }
    bool shouldAlertExternalLink() const override;
    std::optional<int64_t> getZoomFactor() const override;
    int64_t getChatFontSizeOffset() const override;
    bool isDisabledGpu() const override { return m_gpu_disabled; }

    // NavigatorDelegate
    void setTutorialPresented(const std::string& key, bool presented) override;
    void setShouldEditProfile(bool flag) override;
    void setShouldAlertAccountDeletion(bool flag) override;
    void triggerNavigation(int32_t widget_id, const std::string& entity_id) override;
    void openUri(const std::string& uri) override;
    void presentLocalContent(const std::string& path) override;
    void checkUpdate(bool automatic) override;
    void setUpdateCheckState(UpdateCheckState state, bool automatic) override;
    void alertVstMultiBool() override;
    void setShouldAlertExternalLink(bool flag) override;
    void setZoomFactor(int64_t value) override;
    void setChatFontSizeOffset(int64_t value) override;
    void setDisabledGpu(bool flag) override;

private:
    /** The web site localised for the account's country; none without a web-site address. */
    std::optional<std::string> localizedWebsite() const;
    /** The web service's static resources; none without a web-service address. */
    std::optional<std::string> staticResources() const;
    std::optional<std::string> faqPageUri() const;
    bool readStateFlag(bool edit_profile) const;
    void writeStateFlag(bool edit_profile, bool flag);
    void onCountryCodeChanged();

    UpdateCheckState m_auto_state = UpdateCheckState::notChecked;
    UpdateCheckState m_manual_state = UpdateCheckState::notChecked;
    std::string m_new_version;
    std::string m_download_uri;
    bool m_gpu_disabled = false;
    std::weak_ptr<NavigatorDependency> m_dependency;
};

}  // namespace VELTRANO
