#include "Preferences.h"

#include <Broadcaster.h>
#include <Encrypter.h>

#include <algorithm>
#include <map>
#include <vector>

namespace VELTRANO {

namespace {

/** Above 1 gives 1, below 0 gives 0; anything else (NaN included) stays. */
double clampFraction(double fraction) {
    if (fraction > 1.0) {
        return 1.0;
    }
    if (fraction < 0.0) {
        return 0.0;
    }
    return fraction;
}

/** Keeps bits 0 to 18 and 31, sign-extended to 64 bits. */
std::int64_t tagMask(std::int32_t mask) {
    const auto kept = static_cast<std::uint32_t>(mask) & 0x8007FFFFu;
    return std::int64_t{static_cast<std::int32_t>(kept)};
}

template <typename Member>
std::set<Member> allOf(const std::vector<Member>& members) {
    return std::set<Member>(members.begin(), members.end());
}

template <typename Member>
std::vector<std::string> keyList(const std::set<Member>& members, std::string (*key)(Member)) {
    std::vector<std::string> keys;
    for (const Member member : members) {
        std::string text = key(member);
        if (!text.empty()) {
            keys.push_back(std::move(text));
        }
    }
    return keys;
}

std::vector<std::string> tagList(const std::set<std::string>& tags) {
    std::vector<std::string> list;
    std::copy_if(tags.begin(), tags.end(), std::back_inserter(list),
                 [](const std::string& tag) { return !tag.empty(); });
    return list;
}

}  // namespace

Preferences::Preferences(const std::shared_ptr<WidgetManager>& widget_manager)
    : m_widget_manager(widget_manager) {}

void Preferences::initialize(const std::string& path) {
    m_store = std::make_unique<SettingSystem>(path, weak_from_this(), false);
}

void Preferences::load() {
    if (m_store) {
        m_store->load();
    }
}

bool Preferences::save() {
    if (!m_store) {
        return false;
    }
    m_store->commit();
    return m_store->save();
}

void Preferences::reset() {
    if (m_store) {
        m_store->clear();
        m_store->commit();
    }
}

void Preferences::commit() {
    if (m_store) {
        m_store->commit();
    }
}

bool Preferences::isDirty(const std::string& key) const {
    return m_store && m_store->isDirty(key);
}

bool Preferences::hasValue(const std::string& key) const {
    return m_store && !std::holds_alternative<std::monostate>(m_store->nominatedValue(key));
}

std::optional<std::size_t> Preferences::kindOf(const std::string& key) {
    static const std::map<std::string, std::size_t> kinds = {
        {Key::welcomeTutorialPresented, 1},
        {Key::audioSettingsTutorialPresented, 1},
        {Key::lobbyTutorialPresented, 1},
        {Key::studioTutorialPresented, 1},
        {Key::micInputVolume, 3},
        {Key::micInputReverb, 3},
        {Key::fileInputVolume, 3},
        {Key::mainOutVolume, 3},
        {Key::monitorVolume, 3},
        {Key::monitorPanpot, 3},
        {Key::metronomeVolume, 3},
        {Key::metronomeTempo, 2},
        {Key::metronomeTone, 2},
        {Key::isEnabledLog, 1},
        {Key::isEnabledAlert, 1},
        {Key::alertVolume, 3},
        {Key::isEnabledMidiControl, 1},
        {Key::midiInputDevice, 4},
        {Key::midiOutputDevice, 4},
        {Key::soundQualityType, 2},
        {Key::soundQualitySamplerate, 2},
        {Key::soundQualityCodec, 2},
        {Key::soundQualityChannels, 2},
        {Key::isEnabledAudioInterpolation, 1},
        {Key::isSuppressedUpdateNotification, 1},
        {Key::roomNameDraft, 4},
        {Key::roomDescriptionDraft, 4},
        {Key::roomPasswordDraft, 4},
        {Key::roomTagMaskDraft, 2},
        {Key::roomOriginalTagDraft, 4},
        {Key::roomVisibilityDraft, 4},
        {Key::isEnabledRoomFilter, 1},
        {Key::preferredCountries, 8},
        {Key::preferredLocks, 8},
        {Key::preferredTags, 8},
        {Key::isEnabledAlertExternalLink, 1},
        {Key::zoomFactor, 2},
        {Key::chatFontSizeOffset, 2},
        {Key::isEnabledAutoReloadOnlineRoomCatalog, 1},
        {Key::isEnabledAutoMuteIntoLobby, 1},
        {Key::isEnabledAutoShowChatMessage, 1},
        {Key::isEnabledSuppressUntrustedVolume, 1},
        {Key::isEnabledMainOutLimiter, 1},
        {Key::isEnabledInputLimiter, 1},
        {Key::isEnabledAutoAudioQualitySwitch, 1},
    };
    const auto found = kinds.find(key);
    return found == kinds.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

void Preferences::nominateStored(const std::string& key, const SettingValue& value) {
    if (m_store) {
        m_store->nominate(key, value);
    }
}

void Preferences::sanitize() {
    setMicInputVolume(getMicInputVolume());
    setMicInputReverb(getMicInputReverb());
    setFileInputVolume(getFileInputVolume());
    setMainOutVolume(getMainOutVolume());
    setMonitorVolume(getMonitorVolume());
    setMonitorPanpot(getMonitorPanpot());
    setMetronomeVolume(getMetronomeVolume());
    setMetronomeTempo(getMetronomeTempo());
    setMetronomeTone(getMetronomeTone());
    setAlertVolume(getAlertVolume());
    setMidiInputDevice(getMidiInputDevice());
    setMidiOutputDevice(getMidiOutputDevice());
    setSoundQualityType(getSoundQualityType());
    setSoundQualitySamplerate(getSoundQualitySamplerate());
    setSoundQualityCodec(getSoundQualityCodec());
    setSoundQualityChannels(getSoundQualityChannels());
    setRoomNameDraft(getRoomNameDraft());
    setRoomDescriptionDraft(getRoomDescriptionDraft());
    setRoomPasswordDraft(getRoomPasswordDraft());
    setPreferredCountries(getPreferredCountries());
    setPreferredLocks(getPreferredLocks());
    setPreferredTags(getPreferredTags());
    setZoomFactor(getZoomFactor().value_or(defaultZoomFactor()));
}

bool Preferences::flag(const char* key, bool fallback) const {
    const SettingValue value = m_store ? m_store->nominatedValue(key) : SettingValue();
    const bool* stored = std::get_if<bool>(&value);
    return stored != nullptr ? *stored : fallback;
}

double Preferences::number(const char* key, double fallback) const {
    const SettingValue value = m_store ? m_store->nominatedValue(key) : SettingValue();
    const double* stored = std::get_if<double>(&value);
    return stored != nullptr ? *stored : fallback;
}

std::int32_t Preferences::integer(const char* key, std::int32_t fallback) const {
    const SettingValue value = m_store ? m_store->nominatedValue(key) : SettingValue();
    const std::int64_t* stored = std::get_if<std::int64_t>(&value);
    // Stored as 64 bits; the interface passes the low 32.
    return stored != nullptr ? static_cast<std::int32_t>(static_cast<std::uint32_t>(*stored)) : fallback;
}

std::string Preferences::text(const char* key) const {
    const SettingValue value = m_store ? m_store->nominatedValue(key) : SettingValue();
    const std::string* stored = std::get_if<std::string>(&value);
    return stored != nullptr ? *stored : std::string();
}

std::string Preferences::secretText(const char* key) const {
    const std::string stored = text(key);
    return stored.empty() ? stored : Encrypter::decrypt(key, stored);
}

void Preferences::nominate(const char* key, const SettingValue& value) {
    if (m_store) {
        m_store->nominate(key, value);
    }
}

void Preferences::nominateSecret(const char* key, const std::string& plain) {
    nominate(key, plain.empty() ? plain : Encrypter::encrypt(key, plain));
}

void Preferences::announce(Notification::Key key) const {
    if (!m_store) {
        return;
    }
    if (const std::shared_ptr<Broadcaster> bus = broadcaster()) {
        bus->postOnMainThread(key);
    }
}

template <typename Member, typename Read>
std::set<Member> Preferences::keyedSet(const char* key, Read read, std::set<Member> fallback) const {
    const SettingValue value = m_store ? m_store->nominatedValue(key) : SettingValue();
    const auto* stored = std::get_if<std::vector<std::string>>(&value);
    if (stored == nullptr) {
        return fallback;
    }
    std::set<Member> members;
    for (const std::string& text : *stored) {
        if (const std::optional<Member> member = read(text)) {
            members.insert(*member);
        }
    }
    return members;
}

std::set<std::string> Preferences::tagSet(const char* key) const {
    const SettingValue value = m_store ? m_store->nominatedValue(key) : SettingValue();
    const auto* stored = std::get_if<std::vector<std::string>>(&value);
    if (stored == nullptr) {
        return {};
    }
    return std::set<std::string>(stored->begin(), stored->end());
}

std::set<Country> Preferences::defaultPreferredCountries() const {
    return allOf<Country>(CountryUtility::allCases());
}

std::set<LockStatus> Preferences::defaultPreferredLocks() const {
    return allOf<LockStatus>(LockStatusUtility::allCases());
}

bool Preferences::isWelcomeTutorialPresented() const {
    return flag(Key::welcomeTutorialPresented, defaultWelcomeTutorialPresented());
}

void Preferences::setWelcomeTutorialPresented(bool enabled) {
    nominate(Key::welcomeTutorialPresented, enabled);
}

bool Preferences::isAudioSettingsTutorialPresented() const {
    return flag(Key::audioSettingsTutorialPresented, defaultAudioSettingsTutorialPresented());
}

void Preferences::setAudioSettingsTutorialPresented(bool enabled) {
    nominate(Key::audioSettingsTutorialPresented, enabled);
}

bool Preferences::isLobbyTutorialPresented() const {
    return flag(Key::lobbyTutorialPresented, defaultLobbyTutorialPresented());
}

void Preferences::setLobbyTutorialPresented(bool enabled) {
    nominate(Key::lobbyTutorialPresented, enabled);
}

bool Preferences::isStudioTutorialPresented() const {
    return flag(Key::studioTutorialPresented, defaultStudioTutorialPresented());
}

void Preferences::setStudioTutorialPresented(bool enabled) {
    nominate(Key::studioTutorialPresented, enabled);
}

double Preferences::getMicInputVolume() const {
    return number(Key::micInputVolume, defaultMicInputVolume());
}

void Preferences::setMicInputVolume(double fraction) {
    nominate(Key::micInputVolume, clampFraction(fraction));
}

double Preferences::getMicInputReverb() const {
    return number(Key::micInputReverb, defaultMicInputReverb());
}

void Preferences::setMicInputReverb(double fraction) {
    nominate(Key::micInputReverb, clampFraction(fraction));
}

double Preferences::getFileInputVolume() const {
    return number(Key::fileInputVolume, defaultFileInputVolume());
}

void Preferences::setFileInputVolume(double fraction) {
    nominate(Key::fileInputVolume, clampFraction(fraction));
}

double Preferences::getMainOutVolume() const {
    return number(Key::mainOutVolume, defaultMainOutVolume());
}

void Preferences::setMainOutVolume(double fraction) {
    nominate(Key::mainOutVolume, clampFraction(fraction));
}

double Preferences::getMonitorVolume() const {
    return number(Key::monitorVolume, defaultMonitorVolume());
}

void Preferences::setMonitorVolume(double fraction) {
    nominate(Key::monitorVolume, clampFraction(fraction));
}

double Preferences::getMonitorPanpot() const {
    return number(Key::monitorPanpot, defaultMonitorPanpot());
}

void Preferences::setMonitorPanpot(double fraction) {
    nominate(Key::monitorPanpot, clampFraction(fraction));
}

double Preferences::getMetronomeVolume() const {
    return number(Key::metronomeVolume, defaultMetronomeVolume());
}

void Preferences::setMetronomeVolume(double fraction) {
    nominate(Key::metronomeVolume, clampFraction(fraction));
}

std::int32_t Preferences::getMetronomeTempo() const {
    return integer(Key::metronomeTempo, defaultMetronomeTempo());
}

void Preferences::setMetronomeTempo(std::int32_t value) {
    nominate(Key::metronomeTempo, std::int64_t{value});
}

std::int32_t Preferences::getMetronomeTone() const {
    return integer(Key::metronomeTone, defaultMetronomeTone());
}

void Preferences::setMetronomeTone(std::int32_t value) {
    nominate(Key::metronomeTone, std::int64_t{value});
}

bool Preferences::isEnabledLog() const {
    return flag(Key::isEnabledLog, defaultEnabledLog());
}

void Preferences::setEnabledLog(bool enabled) {
    nominate(Key::isEnabledLog, enabled);
    announce(Notification::Key::logEnabled);
}

bool Preferences::isEnabledAlert() const {
    return flag(Key::isEnabledAlert, defaultEnabledAlert());
}

void Preferences::setEnabledAlert(bool enabled) {
    nominate(Key::isEnabledAlert, enabled);
}

double Preferences::getAlertVolume() const {
    return number(Key::alertVolume, defaultAlertVolume());
}

void Preferences::setAlertVolume(double fraction) {
    nominate(Key::alertVolume, clampFraction(fraction));
}

bool Preferences::isEnabledMidiControl() const {
    return flag(Key::isEnabledMidiControl, defaultEnabledMidiControl());
}

void Preferences::setEnabledMidiControl(bool enabled) {
    nominate(Key::isEnabledMidiControl, enabled);
}

std::string Preferences::getMidiInputDevice() const {
    return text(Key::midiInputDevice);
}

void Preferences::setMidiInputDevice(const std::string& text) {
    nominate(Key::midiInputDevice, text);
}

std::string Preferences::getMidiOutputDevice() const {
    return text(Key::midiOutputDevice);
}

void Preferences::setMidiOutputDevice(const std::string& text) {
    nominate(Key::midiOutputDevice, text);
}

std::int32_t Preferences::getSoundQualityType() const {
    return integer(Key::soundQualityType, defaultSoundQualityType());
}

void Preferences::setSoundQualityType(std::int32_t value) {
    nominate(Key::soundQualityType, std::int64_t{value >= 0 && value <= 3 ? value : 0});
}

std::int32_t Preferences::getSoundQualitySamplerate() const {
    return integer(Key::soundQualitySamplerate, defaultSoundQualitySamplerate());
}

void Preferences::setSoundQualitySamplerate(std::int32_t value) {
    nominate(Key::soundQualitySamplerate, std::int64_t{value >= 0 && value <= 2 ? value : 0});
}

std::int32_t Preferences::getSoundQualityCodec() const {
    return integer(Key::soundQualityCodec, defaultSoundQualityCodec());
}

void Preferences::setSoundQualityCodec(std::int32_t value) {
    nominate(Key::soundQualityCodec, std::int64_t{value >= 0 && value <= 4 ? value : 3});
}

std::int32_t Preferences::getSoundQualityChannels() const {
    return integer(Key::soundQualityChannels, defaultSoundQualityChannels());
}

void Preferences::setSoundQualityChannels(std::int32_t value) {
    nominate(Key::soundQualityChannels, std::int64_t{std::clamp(value, 1, 2)});
}

bool Preferences::isEnabledAudioInterpolation() const {
    return flag(Key::isEnabledAudioInterpolation, defaultEnabledAudioInterpolation());
}

void Preferences::setEnabledAudioInterpolation(bool enabled) {
    nominate(Key::isEnabledAudioInterpolation, enabled);
}

bool Preferences::isSuppressedUpdateNotification() const {
    return flag(Key::isSuppressedUpdateNotification, defaultSuppressedUpdateNotification());
}

void Preferences::setSuppressedUpdateNotification(bool enabled) {
    nominate(Key::isSuppressedUpdateNotification, enabled);
}

std::string Preferences::getRoomNameDraft() const {
    return text(Key::roomNameDraft);
}

void Preferences::setRoomNameDraft(const std::string& text) {
    nominate(Key::roomNameDraft, text);
}

std::string Preferences::getRoomDescriptionDraft() const {
    return text(Key::roomDescriptionDraft);
}

void Preferences::setRoomDescriptionDraft(const std::string& text) {
    nominate(Key::roomDescriptionDraft, text);
}

std::string Preferences::getRoomPasswordDraft() const {
    return secretText(Key::roomPasswordDraft);
}

void Preferences::setRoomPasswordDraft(const std::string& password) {
    nominateSecret(Key::roomPasswordDraft, password);
}

std::int32_t Preferences::getRoomTagMaskDraft() const {
    return integer(Key::roomTagMaskDraft, defaultRoomTagMaskDraft());
}

void Preferences::setRoomTagMaskDraft(std::int32_t value) {
    nominate(Key::roomTagMaskDraft, tagMask(value));
}

std::string Preferences::getRoomOriginalTagDraft() const {
    return text(Key::roomOriginalTagDraft);
}

void Preferences::setRoomOriginalTagDraft(const std::string& text) {
    nominate(Key::roomOriginalTagDraft, text);
}

RoomVisibility Preferences::getRoomVisibilityDraft() const {
    return RoomVisibilityUtility::value(text(Key::roomVisibilityDraft)).value_or(RoomVisibility::publicRoom);
}

void Preferences::setRoomVisibilityDraft(RoomVisibility visibility) {
    nominate(Key::roomVisibilityDraft, RoomVisibilityUtility::key(visibility));
}

bool Preferences::isEnabledRoomFilter() const {
    return flag(Key::isEnabledRoomFilter, defaultEnabledRoomFilter());
}

void Preferences::setEnabledRoomFilter(bool enabled) {
    nominate(Key::isEnabledRoomFilter, enabled);
}

std::set<Country> Preferences::getPreferredCountries() const {
    return keyedSet<Country>(Key::preferredCountries, &CountryUtility::value, defaultPreferredCountries());
}

void Preferences::setPreferredCountries(const std::set<Country>& countries) {
    nominate(Key::preferredCountries, keyList(countries, &CountryUtility::key));
}

std::set<LockStatus> Preferences::getPreferredLocks() const {
    return keyedSet<LockStatus>(Key::preferredLocks, &LockStatusUtility::value, defaultPreferredLocks());
}

void Preferences::setPreferredLocks(const std::set<LockStatus>& locks) {
    nominate(Key::preferredLocks, keyList(locks, &LockStatusUtility::key));
}

std::set<std::string> Preferences::getPreferredTags() const {
    return tagSet(Key::preferredTags);
}

void Preferences::setPreferredTags(const std::set<std::string>& tags) {
    nominate(Key::preferredTags, tagList(tags));
}

bool Preferences::isEnabledAlertExternalLink() const {
    return flag(Key::isEnabledAlertExternalLink, defaultEnabledAlertExternalLink());
}

void Preferences::setEnabledAlertExternalLink(bool enabled) {
    nominate(Key::isEnabledAlertExternalLink, enabled);
}

std::optional<std::int32_t> Preferences::getZoomFactor() const {
    return integer(Key::zoomFactor, defaultZoomFactor());
}

void Preferences::setZoomFactor(std::int32_t value) {
    nominate(Key::zoomFactor, std::int64_t{std::clamp(value, 60, 100)});
}

std::int32_t Preferences::getChatFontSizeOffset() const {
    return integer(Key::chatFontSizeOffset, defaultChatFontSizeOffset());
}

void Preferences::setChatFontSizeOffset(std::int32_t value) {
    nominate(Key::chatFontSizeOffset, std::int64_t{std::clamp(value, 0, 20)});
}

bool Preferences::isEnabledAutoReloadOnlineRoomCatalog() const {
    return flag(Key::isEnabledAutoReloadOnlineRoomCatalog, defaultEnabledAutoReloadOnlineRoomCatalog());
}

void Preferences::setEnabledAutoReloadOnlineRoomCatalog(bool enabled) {
    nominate(Key::isEnabledAutoReloadOnlineRoomCatalog, enabled);
}

bool Preferences::isEnabledAutoMuteIntoLobby() const {
    return flag(Key::isEnabledAutoMuteIntoLobby, defaultEnabledAutoMuteIntoLobby());
}

void Preferences::setEnabledAutoMuteIntoLobby(bool enabled) {
    nominate(Key::isEnabledAutoMuteIntoLobby, enabled);
}

bool Preferences::isEnabledAutoShowChatMessage() const {
    return flag(Key::isEnabledAutoShowChatMessage, defaultEnabledAutoShowChatMessage());
}

void Preferences::setEnabledAutoShowChatMessage(bool enabled) {
    nominate(Key::isEnabledAutoShowChatMessage, enabled);
}

bool Preferences::isEnabledSuppressUntrustedVolume() const {
    return flag(Key::isEnabledSuppressUntrustedVolume, defaultEnabledSuppressUntrustedVolume());
}

void Preferences::setEnabledSuppressUntrustedVolume(bool enabled) {
    nominate(Key::isEnabledSuppressUntrustedVolume, enabled);
}

bool Preferences::isEnabledMainOutLimiter() const {
    return flag(Key::isEnabledMainOutLimiter, defaultEnabledMainOutLimiter());
}

void Preferences::setEnabledMainOutLimiter(bool enabled) {
    nominate(Key::isEnabledMainOutLimiter, enabled);
    announce(Notification::Key::mainOutLimiter);
}

bool Preferences::isEnabledInputLimiter() const {
    return flag(Key::isEnabledInputLimiter, defaultEnabledInputLimiter());
}

void Preferences::setEnabledInputLimiter(bool enabled) {
    nominate(Key::isEnabledInputLimiter, enabled);
    announce(Notification::Key::inputLimiter);
}

bool Preferences::isEnabledAutoAudioQualitySwitch() const {
    return flag(Key::isEnabledAutoAudioQualitySwitch, defaultEnabledAutoAudioQualitySwitch());
}

void Preferences::setEnabledAutoAudioQualitySwitch(bool enabled) {
    nominate(Key::isEnabledAutoAudioQualitySwitch, enabled);
}

}  // namespace VELTRANO
