/*
 * Serves addresses, preference flags, prompts and the update check, and tells widgets when one of
 * them may have changed. The getters lock the weak dependency on each call and work out their
 * answer from whatever sources exist, falling back to an empty text or a default. Setters that
 * broadcast do so after storing, so a widget that reads back gets the new value. Bus events drive
 * the rest: a new country refreshes the country-dependent addresses and can start the automatic
 * update check. finalize removes the two subscriptions that initialize makes.
 */
#include "Navigator.h"

#include <AccountDataSource.h>
#include <Base64Codec.h>
#include <Broadcaster.h>
#include <DeploymentParams.h>
#include <FaqContentKeyUtility.h>
#include <LanguageUtility.h>
#include <ManualContentKeyUtility.h>
#include <PathUtility.h>
#include <PersistenceStateStore.h>
#include <PlatformUtility.h>
#include <PreferencesDataSource.h>
#include <PreferencesDelegate.h>
#include <SystemDataSource.h>
#include <TutorialContentKeyUtility.h>
#include <UriDataSource.h>
#include <WebContentKeyUtility.h>
#include <update_checker.h>

#include <limits>

namespace VELTRANO {

namespace {

std::string join(const std::string& first, const std::string& second) {
    return PathUtility::combine(first, second, '/');
}

// An unset platform equals neither value and therefore counts as desktop.
bool isMobile(const std::optional<Platform>& platform) {
    return platform == Platform::ios || platform == Platform::android;
}

// Keeps values in range instead of letting the conversion change them: 3000000000 becomes
// 2147483647 and -3000000000 becomes -2147483648, while 150 passes as it is.
int32_t clampToInt32(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

}  // namespace

Navigator::Navigator(const std::shared_ptr<NavigatorDependency>& dependency,
                     const std::shared_ptr<WidgetManager>& widget_manager)
    : WidgetBroadcastProvider(widget_manager), m_dependency(dependency) {}

void Navigator::initialize() {
    if (const auto bus = broadcaster()) {
        // Both callbacks hold a weak pointer, so the subscriptions do not keep the navigator
        // alive; a notification that arrives after its end finds no object and does nothing.
        const std::weak_ptr<Navigator> weak = weak_from_this();
        bus->subscribe(weak, Notification::Key::countryCode, [weak](const Notification&) {
            if (const auto self = weak.lock()) {
                self->onCountryCodeChanged();
            }
        });
        bus->subscribe(weak, Notification::Key::sessionState, [weak](const Notification& notification) {
            const auto self = weak.lock();
            const auto payload = notification.appendix().find(Notification::appendiceGeneralKey);
            // Only a session notification that carries a value under the general key leads to the
            // updateCheck broadcast; one without the key or with an empty value is ignored. The
            // check itself is not started here.
            if (self && payload != notification.appendix().end() && payload->second.has_value()) {
                self->broadcastWidget(NavigationWidgetId::updateCheck, "");
            }
        });
    }
    broadcastWidget(NavigationWidgetId::alertExternalLink, "");
    broadcastWidget(NavigationWidgetId::zoomFactor, "");
}

void Navigator::finalize() {
    if (const auto bus = broadcaster()) {
        const std::weak_ptr<Navigator> weak = weak_from_this();
        bus->unsubscribe(weak, Notification::Key::countryCode);
        bus->unsubscribe(weak, Notification::Key::sessionState);
    }
}

void Navigator::onCountryCodeChanged() {
    // The news and FAQ addresses contain the global folder outside JP, and the song report has an
    // address only in JP, so all three can change with the country.
    broadcastWidget(NavigationWidgetId::webContentUri, WebContentKeyUtility::key(WebContentKey::news));
    broadcastWidget(NavigationWidgetId::webContentUri, WebContentKeyUtility::key(WebContentKey::faq));
    broadcastWidget(NavigationWidgetId::webContentUri, WebContentKeyUtility::key(WebContentKey::songReport));
    // Only the first country of a run starts the automatic check (unless a page reset its state to 0).
    if (m_auto_state == UpdateCheckState::notChecked) {
        checkUpdate(true);
    }
}

std::string Navigator::builtInDownloadUri() {
    const std::string host = qlconstparam::GetParam(kDownloadHostParam);
    return host.empty() ? std::string() : "https://" + host + "/play/dl/";
}

// --- addresses -------------------------------------------------------------------------------------------

std::optional<std::string> Navigator::localizedWebsite() const {
    const auto dependency = m_dependency.lock();
    const auto uri = dependency ? dependency->uriDataSource() : nullptr;
    if (!uri) {
        return std::nullopt;
    }
    const std::string website = uri->getWebsiteUri();
    if (website.empty()) {
        return std::nullopt;
    }
    const auto account = dependency->accountDataSource();
    // Any code other than that of JP, also an empty one, selects the global folder. Without an
    // account source the country is unknown and the plain website is returned, as for JP.
    if (account && account->getCountryCode() != CountryUtility::key(Country::JP)) {
        return join(website, "global");
    }
    return website;
}

std::optional<std::string> Navigator::staticResources() const {
    const auto dependency = m_dependency.lock();
    const auto uri = dependency ? dependency->uriDataSource() : nullptr;
    if (!uri) {
        return std::nullopt;
    }
    const std::string api = uri->getWebApiUri();
    if (api.empty()) {
        return std::nullopt;
    }
    return join(join(api, "system"), "static");
}

std::optional<std::string> Navigator::faqPageUri() const {
    const auto website = localizedWebsite();
    if (!website) {
        return std::nullopt;
    }
    // Every platform's FAQ page has the same file name, with or without a system data source.
    return join(join(*website, "v2/play/faq/"), kFaqFile);
}

std::string Navigator::getEulaUri() const {
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    return account ? account->getEulaUri() : std::string();
}

std::string Navigator::getPrivacyPolicyUri() const {
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    return account ? account->getPrivacyPolicyUri() : std::string();
}

std::string Navigator::getWebsiteTermsOfUseUri() const {
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    return account ? account->getWebsiteTermsOfUseUri() : std::string();
}

std::string Navigator::getInquiryUri() const {
    const auto dependency = m_dependency.lock();
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    return account ? account->getInquiryUri() : std::string();
}

std::string Navigator::getWebContentUri(const std::string& key) const {
    const auto content = WebContentKeyUtility::value(key);
    const auto dependency = m_dependency.lock();
    if (!content || !dependency) {
        return std::string();
    }
    const auto account = dependency->accountDataSource();
    // Both sources are required for every key, so even the EULA address is empty here without a
    // URI source, while getEulaUri needs only the account.
    if (!account || !dependency->uriDataSource()) {
        return std::string();
    }
    switch (*content) {
        case WebContentKey::eula:
            return account->getEulaUri();
        case WebContentKey::privacyPolicy:
            return account->getPrivacyPolicyUri();
        case WebContentKey::websiteTermsOfUse:
            return account->getWebsiteTermsOfUseUri();
        case WebContentKey::inquiry:
            return account->getInquiryUri();
        case WebContentKey::news: {
            const auto website = localizedWebsite();
            return website ? join(*website, "v2/play/information/") : std::string();
        }
        case WebContentKey::manual:
            return getManualContentUri(ManualContentKeyUtility::key(ManualContentKey::top));
        case WebContentKey::faq:
            return faqPageUri().value_or(std::string());
        case WebContentKey::download:
            // Holds what the last check that found a newer version stored at the end of
            // checkUpdate.
            return m_download_uri;
        case WebContentKey::accountManagement:
            return account->getAccountManagementUri();
        case WebContentKey::songReport: {
            const auto resources = staticResources();
            // The song report form has an address for JP only; elsewhere the result is empty
            // although the static resources are known.
            if (!resources || account->getCountryCode() != CountryUtility::key(Country::JP)) {
                return std::string();
            }
            return join(join(*resources, "usage-report"), "song-form.html");
        }
    }
    return std::string();
}

std::string Navigator::getManualContentUri(const std::string& key) const {
    const auto manual = ManualContentKeyUtility::value(key);
    const auto dependency = m_dependency.lock();
    if (!manual || !dependency) {
        return std::string();
    }
    const auto system = dependency->systemDataSource();
    const auto resources = staticResources();
    if (!system || !resources) {
        return std::string();
    }
    const auto language = system->getLanguage();
    // Japanese and Korean pass their own language key; any other language, also an unset one, asks
    // for en-US. The language can be dereferenced inside the branch because an unset optional
    // equals neither value.
    std::string lang = "en-US";
    if (language == Language::japanese || language == Language::korean) {
        lang = LanguageUtility::key(*language);
    }
    // For Korean on Android the query has plat=mobile, the target text of the manual key and the
    // Korean language key; an unset platform gives plat=desktop.
    return *resources + "/help_link.html?plat=" + (isMobile(system->getPlatform()) ? "mobile" : "desktop") +
           "&target=" + ManualContentKeyUtility::queryValue(*manual) + "&lang=" + lang;
}

std::string Navigator::getFaqContentUri(const std::string& key) const {
    const auto faq = FaqContentKeyUtility::value(key);
    const auto page = faq ? faqPageUri() : std::nullopt;
    // An FAQ entry is only a fragment on the one FAQ page, so a known key without a website gives
    // an empty text and not a lone fragment.
    return page ? *page + "#" + FaqContentKeyUtility::queryValue(*faq) : std::string();
}

std::string Navigator::getCurrentVersion() const {
    const auto dependency = m_dependency.lock();
    const auto system = dependency ? dependency->systemDataSource() : nullptr;
    const auto version = system ? system->getAppVersion() : std::nullopt;
    return version ? version->string() : std::string();
}

// --- preferences -----------------------------------------------------------------------------------------

bool Navigator::isTutorialPresented(const std::string& key) const {
    const auto tutorial = TutorialContentKeyUtility::value(key);
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDataSource() : nullptr;
    // An unknown key and missing preferences both read as not presented, so a caller cannot tell
    // them from a tutorial that is still to be shown.
    if (!tutorial || !preferences) {
        return false;
    }
    switch (*tutorial) {
        case TutorialContentKey::welcome:
            return preferences->isWelcomeTutorialPresented();
        case TutorialContentKey::lobby:
            return preferences->isLobbyTutorialPresented();
        case TutorialContentKey::audioSettings:
            return preferences->isAudioSettingsTutorialPresented();
        case TutorialContentKey::studio:
            return preferences->isStudioTutorialPresented();
    }
    return false;
}

void Navigator::setTutorialPresented(const std::string& key, bool presented) {
    const auto tutorial = TutorialContentKeyUtility::value(key);
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDelegate() : nullptr;
    // An unknown key or missing preferences drops the change without notice; this setter also
    // sends no broadcast when it succeeds.
    if (!tutorial || !preferences) {
        return;
    }
    switch (*tutorial) {
        case TutorialContentKey::welcome:
            preferences->setWelcomeTutorialPresented(presented);
            break;
        case TutorialContentKey::lobby:
            preferences->setLobbyTutorialPresented(presented);
            break;
        case TutorialContentKey::audioSettings:
            preferences->setAudioSettingsTutorialPresented(presented);
            break;
        case TutorialContentKey::studio:
            preferences->setStudioTutorialPresented(presented);
            break;
    }
}

bool Navigator::shouldAlertExternalLink() const {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDataSource() : nullptr;
    // Without preferences the alert stays on.
    return preferences ? preferences->isEnabledAlertExternalLink() : true;
}

std::optional<int64_t> Navigator::getZoomFactor() const {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDataSource() : nullptr;
    if (!preferences) {
        // There are two different answers: 100 when there are no preferences at all, none when the
        // preferences exist but hold no zoom factor. A caller has to handle none itself.
        return 100;
    }
    const auto zoom = preferences->getZoomFactor();
    return zoom ? std::optional<int64_t>(*zoom) : std::nullopt;
}

int64_t Navigator::getChatFontSizeOffset() const {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDataSource() : nullptr;
    return preferences ? preferences->getChatFontSizeOffset() : 0;
}

void Navigator::setShouldAlertExternalLink(bool flag) {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDelegate() : nullptr;
    // The broadcast is inside the branch, so widgets hear of a change only when there was
    // somewhere to store it.
    if (preferences) {
        preferences->setEnabledAlertExternalLink(flag);
        broadcastWidget(NavigationWidgetId::alertExternalLink, "");
    }
}

void Navigator::setZoomFactor(int64_t value) {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDelegate() : nullptr;
    if (preferences) {
        preferences->setZoomFactor(clampToInt32(value));
        broadcastWidget(NavigationWidgetId::zoomFactor, "");
    }
}

void Navigator::setChatFontSizeOffset(int64_t value) {
    const auto dependency = m_dependency.lock();
    const auto preferences = dependency ? dependency->preferencesDelegate() : nullptr;
    if (preferences) {
        preferences->setChatFontSizeOffset(clampToInt32(value));
        broadcastWidget(NavigationWidgetId::chatFontSizeOffset, "");
    }
}

void Navigator::setDisabledGpu(bool flag) {
    // Kept in the object only, not in the preferences, and therefore broadcast even without a
    // dependency.
    m_gpu_disabled = flag;
    broadcastWidget(NavigationWidgetId::disabledGpu, "");
}

// --- prompts ---------------------------------------------------------------------------------------------

bool Navigator::readStateFlag(bool edit_profile) const {
    const auto dependency = m_dependency.lock();
    const auto uri = dependency ? dependency->uriDataSource() : nullptr;
    // Without a URI source there is no settings directory and no file to ask, so both prompts stay
    // off.
    if (!uri) {
        return false;
    }
    // Opened afresh for every query: another store may have written the file since.
    const auto store = std::make_shared<PersistenceStateStore>();
    store->initialize(join(uri->getSettingsDirectoryPath(), PersistenceStateStore::kFileName));
    store->load();
    return edit_profile ? store->shouldEditProfile() : store->shouldAlertAccountDeletion();
}

void Navigator::writeStateFlag(bool edit_profile, bool flag) {
    const auto dependency = m_dependency.lock();
    const auto uri = dependency ? dependency->uriDataSource() : nullptr;
    if (!uri) {
        return;
    }
    const auto store = std::make_shared<PersistenceStateStore>();
    store->initialize(join(uri->getSettingsDirectoryPath(), PersistenceStateStore::kFileName));
    // Loaded before the change so that the save starts from the file's present content and the
    // flag not being set keeps its value.
    store->load();
    if (edit_profile) {
        store->setShouldEditProfile(flag);
    } else {
        store->setShouldAlertAccountDeletion(flag);
    }
    // Saved before the broadcast, because readStateFlag opens the file again: a widget that asks
    // at once must find the new flag there.
    store->save();
    broadcastWidget(
        edit_profile ? NavigationWidgetId::shouldEditProfile : NavigationWidgetId::shouldAlertAccountDeletion,
        "");
}

bool Navigator::shouldEditProfile() const {
    return readStateFlag(true);
}
bool Navigator::shouldAlertAccountDeletion() const {
    return readStateFlag(false);
}
void Navigator::setShouldEditProfile(bool flag) {
    writeStateFlag(true, flag);
}
void Navigator::setShouldAlertAccountDeletion(bool flag) {
    writeStateFlag(false, flag);
}

// --- navigation ------------------------------------------------------------------------------------------

void Navigator::triggerNavigation(int32_t widget_id, const std::string& entity_id) {
    broadcastWidget(widget_id, entity_id);
}

void Navigator::openUri(const std::string& uri) {
    broadcastWidget(NavigationWidgetId::openUri, uri);
}

void Navigator::presentLocalContent(const std::string& path) {
    // The entity id is the path in Base64, so a receiver must decode it; openUri by contrast sends
    // its text unchanged.
    broadcastWidget(NavigationWidgetId::localContent, Base64Codec::encode(path));
}

void Navigator::alertVstMultiBool() {
    broadcastWidget(NavigationWidgetId::vstMultiBoot, "");
}

// --- update check ----------------------------------------------------------------------------------------

void Navigator::setUpdateCheckState(UpdateCheckState state, bool automatic) {
    // Automatic and manual checks keep separate states and use separate widget ids, so a manual
    // check does not disturb the state that onCountryCodeChanged tests.
    if (automatic) {
        m_auto_state = state;
        broadcastWidget(NavigationWidgetId::autoUpdateCheckState, "");
    } else {
        m_manual_state = state;
        broadcastWidget(NavigationWidgetId::manualUpdateCheckState, "");
    }
}

// Runs the check in the calling thread, from checking to a final state: failed, upToDate,
// available, forced or suppressed. do_check returns its code directly, so the caller waits for it.
void Navigator::checkUpdate(bool automatic) {
    // Set before anything can fail. An automatic check thus leaves notChecked at once, and a
    // failed one is not started again by the next country change.
    setUpdateCheckState(UpdateCheckState::checking, automatic);
    const auto dependency = m_dependency.lock();
    const auto system = dependency ? dependency->systemDataSource() : nullptr;
    const auto uri = dependency ? dependency->uriDataSource() : nullptr;
    const auto account = dependency ? dependency->accountDataSource() : nullptr;
    if (!system || !uri || !account) {
        setUpdateCheckState(UpdateCheckState::failed, automatic);
        return;
    }
    const std::string idp = account->getIdentityProviderCode();
    const auto platform = system->getPlatform();
    const auto version = system->getAppVersion();
    const std::string platform_key = platform ? PlatformUtility::key(*platform) : std::string();
    // The checker is given provider, platform and version; if one is missing the state is failed,
    // not upToDate, because nothing was compared.
    if (idp.empty() || platform_key.empty() || !version) {
        setUpdateCheckState(UpdateCheckState::failed, automatic);
        return;
    }
    vt_app::update_checker checker({uri->getUpdateCheckBaseUri(), idp, platform_key,
                                    uri->getUpdateCheckFileName(), version->string(),
                                    qlconstparam::GetParam(kHashSecretParam)});
    vt_app::update_checker::update_result result;
    // Filled in before the check, so this address stands if do_check leaves the field alone. The
    // built-in address is itself empty without a host parameter.
    result.download_uri = builtInDownloadUri();
    const int32_t code = checker.do_check(result);
    // An unusable list counts as up to date, while other non-zero codes count as failed; this test
    // therefore has to come first.
    if (code == vt_app::update_checker::kUnusableList) {
        setUpdateCheckState(UpdateCheckState::upToDate, automatic);
        return;
    }
    if (code != 0) {
        setUpdateCheckState(UpdateCheckState::failed, automatic);
        return;
    }
    if (!result.newer) {
        setUpdateCheckState(UpdateCheckState::upToDate, automatic);
        return;
    }
    UpdateCheckState state = UpdateCheckState::available;
    // A forced update wins over the user's setting: an automatic check ends as forced even if
    // notifications are suppressed. Without forced, the same setting gives suppressed for an
    // automatic check and available for a manual one.
    if (result.forced) {
        state = UpdateCheckState::forced;
    } else if (automatic) {
        const auto preferences = dependency->preferencesDataSource();
        if (preferences && preferences->isSuppressedUpdateNotification()) {
            state = UpdateCheckState::suppressed;
        }
    }
    setUpdateCheckState(state, automatic);
    // Reached only with a newer version, in each of the three states, suppressed included. The
    // earlier returns leave the version and download address of a previous check in place. Each
    // field is stored before its own broadcast, so a widget can read it back at once.
    m_new_version = result.latest_version;
    broadcastWidget(NavigationWidgetId::newVersion, "");
    m_download_uri = result.download_uri;
    broadcastWidget(NavigationWidgetId::webContentUri, WebContentKeyUtility::key(WebContentKey::download));
}

}  // namespace VELTRANO
