/*
 * Declares a read-only view of the preferences, so code that only displays or checks them can
 * depend on this type and have no setter within reach. For nearly every preference there are three
 * questions: what is its default, what is its value now, and has it changed. The first does not
 * depend on user state, while the other two follow the pending values. `Preferences` answers them
 * with matching overrides, so adding a function here means adding one there too, or that class can
 * no longer be instantiated.
 */
#pragma once

#include <CountryUtility.h>
#include <LockStatusUtility.h>
#include <RoomVisibility.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace VELTRANO {

/** The preferences' read side: each key's default, its value (the pending one; the default when it is missing
 * or of another type) and whether it changed since the last save. Any thread (the store locks). */
class PreferencesDataSource {
public:
    // Virtual so that an implementation deleted through a pointer to this interface runs its own
    // destructor.
    virtual ~PreferencesDataSource() = default;

    // The defaults are functions and not constants so that a caller holding just this interface
    // can show or restore a default without knowing the implementing class. In `Preferences` they
    // work without a loaded store.
    virtual bool defaultWelcomeTutorialPresented() const = 0;
    virtual bool defaultAudioSettingsTutorialPresented() const = 0;
    virtual bool defaultLobbyTutorialPresented() const = 0;
    virtual bool defaultStudioTutorialPresented() const = 0;
    // Volumes are fractions, here and in the getters. `Preferences` answers 127.0 / 216.0, about
    // 0.588, for each volume default.
    virtual double defaultMicInputVolume() const = 0;
    virtual double defaultMicInputReverb() const = 0;
    virtual double defaultFileInputVolume() const = 0;
    virtual double defaultMainOutVolume() const = 0;
    virtual double defaultMonitorVolume() const = 0;
    virtual double defaultMonitorPanpot() const = 0;
    virtual double defaultMetronomeVolume() const = 0;
    virtual std::int32_t defaultMetronomeTempo() const = 0;
    virtual std::int32_t defaultMetronomeTone() const = 0;
    virtual bool defaultEnabledLog() const = 0;
    virtual bool defaultEnabledAlert() const = 0;
    virtual double defaultAlertVolume() const = 0;
    virtual bool defaultEnabledMidiControl() const = 0;
    virtual std::string defaultMidiInputDevice() const = 0;
    virtual std::string defaultMidiOutputDevice() const = 0;
    virtual std::int32_t defaultSoundQualityType() const = 0;
    virtual std::int32_t defaultSoundQualitySamplerate() const = 0;
    virtual std::int32_t defaultSoundQualityCodec() const = 0;
    virtual std::int32_t defaultSoundQualityChannels() const = 0;
    virtual bool defaultEnabledAudioInterpolation() const = 0;
    virtual bool defaultSuppressedUpdateNotification() const = 0;
    virtual std::string defaultRoomNameDraft() const = 0;
    virtual std::string defaultRoomDescriptionDraft() const = 0;
    virtual std::string defaultRoomPasswordDraft() const = 0;
    virtual std::int32_t defaultRoomTagMaskDraft() const = 0;
    virtual std::string defaultRoomOriginalTagDraft() const = 0;
    virtual RoomVisibility defaultRoomVisibilityDraft() const = 0;
    virtual bool defaultEnabledRoomFilter() const = 0;
    // Sets are returned by value, so a caller owns its copy and may change it or keep it after the
    // preferences have moved on.
    virtual std::set<Country> defaultPreferredCountries() const = 0;
    virtual std::set<LockStatus> defaultPreferredLocks() const = 0;
    virtual std::set<std::string> defaultPreferredTags() const = 0;
    virtual bool defaultEnabledAlertExternalLink() const = 0;
    virtual std::int32_t defaultZoomFactor() const = 0;
    virtual std::int32_t defaultChatFontSizeOffset() const = 0;
    virtual bool defaultEnabledAutoReloadOnlineRoomCatalog() const = 0;
    virtual bool defaultEnabledAutoMuteIntoLobby() const = 0;
    virtual bool defaultEnabledAutoShowChatMessage() const = 0;
    virtual bool defaultEnabledSuppressUntrustedVolume() const = 0;
    virtual bool defaultEnabledAutoAudioQualitySwitch() const = 0;
    // Value getters report failure through the default, not through an error. When it matters
    // whether the user has a value at all, ask `hasValue` as well.
    virtual bool isWelcomeTutorialPresented() const = 0;
    virtual bool isAudioSettingsTutorialPresented() const = 0;
    virtual bool isLobbyTutorialPresented() const = 0;
    virtual bool isStudioTutorialPresented() const = 0;
    // Each call is a separate read. Two getters called in a row may straddle a change made by
    // another thread, so the pair need not come from the same moment.
    virtual double getMicInputVolume() const = 0;
    virtual double getMicInputReverb() const = 0;
    virtual double getFileInputVolume() const = 0;
    virtual double getMainOutVolume() const = 0;
    virtual double getMonitorVolume() const = 0;
    virtual double getMonitorPanpot() const = 0;
    virtual double getMetronomeVolume() const = 0;
    virtual std::int32_t getMetronomeTempo() const = 0;
    virtual std::int32_t getMetronomeTone() const = 0;
    virtual bool isEnabledLog() const = 0;
    virtual bool isEnabledAlert() const = 0;
    virtual double getAlertVolume() const = 0;
    virtual bool isEnabledMidiControl() const = 0;
    virtual std::string getMidiInputDevice() const = 0;
    virtual std::string getMidiOutputDevice() const = 0;
    virtual std::int32_t getSoundQualityType() const = 0;
    virtual std::int32_t getSoundQualitySamplerate() const = 0;
    virtual std::int32_t getSoundQualityCodec() const = 0;
    virtual std::int32_t getSoundQualityChannels() const = 0;
    virtual bool isEnabledAudioInterpolation() const = 0;
    virtual bool isSuppressedUpdateNotification() const = 0;
    virtual std::string getRoomNameDraft() const = 0;
    virtual std::string getRoomDescriptionDraft() const = 0;
    // Returns the clear text, although the stored form is encrypted, so treat the result as a
    // secret and keep it out of logs.
    virtual std::string getRoomPasswordDraft() const = 0;
    virtual std::int32_t getRoomTagMaskDraft() const = 0;
    virtual std::string getRoomOriginalTagDraft() const = 0;
    virtual RoomVisibility getRoomVisibilityDraft() const = 0;
    virtual bool isEnabledRoomFilter() const = 0;
    virtual std::set<Country> getPreferredCountries() const = 0;
    virtual std::set<LockStatus> getPreferredLocks() const = 0;
    virtual std::set<std::string> getPreferredTags() const = 0;
    virtual bool isEnabledAlertExternalLink() const = 0;
    // Optional, unlike the other getters, so the caller has to choose what to do without a value.
    // `defaultZoomFactor` is the natural substitute, 100 in `Preferences`.
    virtual std::optional<std::int32_t> getZoomFactor() const = 0;
    virtual std::int32_t getChatFontSizeOffset() const = 0;
    virtual bool isEnabledAutoReloadOnlineRoomCatalog() const = 0;
    virtual bool isEnabledAutoMuteIntoLobby() const = 0;
    virtual bool isEnabledAutoShowChatMessage() const = 0;
    virtual bool isEnabledSuppressUntrustedVolume() const = 0;
    // These two getters have no dirty counterpart in this interface. A caller that needs one must
    // use `Preferences::isDirty` with the key.
    virtual bool isEnabledMainOutLimiter() const = 0;
    virtual bool isEnabledInputLimiter() const = 0;
    virtual bool isEnabledAutoAudioQualitySwitch() const = 0;
    // True while the pending value differs from the committed one. Besides a save,
    // `Preferences::commit` and `Preferences::reset` also bring this back to false, and neither
    // writes the file, so false does not prove that the file is up to date.
    virtual bool isDirtyWelcomeTutorialPresented() const = 0;
    virtual bool isDirtyAudioSettingsTutorialPresented() const = 0;
    virtual bool isDirtyLobbyTutorialPresented() const = 0;
    virtual bool isDirtyStudioTutorialPresented() const = 0;
    virtual bool isDirtyMicInputVolume() const = 0;
    virtual bool isDirtyMicInputReverb() const = 0;
    virtual bool isDirtyFileInputVolume() const = 0;
    virtual bool isDirtyMainOutVolume() const = 0;
    virtual bool isDirtyMonitorVolume() const = 0;
    virtual bool isDirtyMonitorPanpot() const = 0;
    virtual bool isDirtyMetronomeVolume() const = 0;
    virtual bool isDirtyMetronomeTempo() const = 0;
    virtual bool isDirtyMetronomeTone() const = 0;
    virtual bool isDirtyEnabledLog() const = 0;
    virtual bool isDirtyEnabledAlert() const = 0;
    virtual bool isDirtyAlertVolume() const = 0;
    virtual bool isDirtyEnabledMidiControl() const = 0;
    virtual bool isDirtyMidiInputDevice() const = 0;
    virtual bool isDirtyMidiOutputDevice() const = 0;
    virtual bool isDirtySoundQualityType() const = 0;
    virtual bool isDirtySoundQualitySamplerate() const = 0;
    virtual bool isDirtySoundQualityCodec() const = 0;
    virtual bool isDirtySoundQualityChannels() const = 0;
    virtual bool isDirtyEnabledAudioInterpolation() const = 0;
    virtual bool isDirtySuppressedUpdateNotification() const = 0;
    virtual bool isDirtyRoomNameDraft() const = 0;
    virtual bool isDirtyRoomDescriptionDraft() const = 0;
    // Lets a caller notice a changed draft without fetching the password.
    virtual bool isDirtyRoomPasswordDraft() const = 0;
    virtual bool isDirtyRoomTagMaskDraft() const = 0;
    virtual bool isDirtyRoomOriginalTagDraft() const = 0;
    virtual bool isDirtyRoomVisibilityDraft() const = 0;
    virtual bool isDirtyEnabledRoomFilter() const = 0;
    virtual bool isDirtyPreferredCountries() const = 0;
    virtual bool isDirtyPreferredLocks() const = 0;
    virtual bool isDirtyPreferredTags() const = 0;
    virtual bool isDirtyEnabledAlertExternalLink() const = 0;
    virtual bool isDirtyZoomFactor() const = 0;
    virtual bool isDirtyChatFontSizeOffset() const = 0;
    virtual bool isDirtyEnabledAutoReloadOnlineRoomCatalog() const = 0;
    virtual bool isDirtyEnabledAutoMuteIntoLobby() const = 0;
    virtual bool isDirtyEnabledAutoShowChatMessage() const = 0;
    virtual bool isDirtyEnabledSuppressUntrustedVolume() const = 0;
    virtual bool isDirtyEnabledAutoAudioQualitySwitch() const = 0;
    /** Whether a pending value exists for the key text. */
    virtual bool hasValue(const std::string& key) const = 0;
    // Belongs with the defaults above although it stands after `hasValue`; the same goes for the
    // input limiter.
    virtual bool defaultEnabledMainOutLimiter() const = 0;
    virtual bool defaultEnabledInputLimiter() const = 0;

protected:
    // Construction, copying and assignment are protected, so only derived classes can use them.
    // This keeps outside code from copying or assigning one implementation to another through base
    // references, which would compile but carry over none of the derived state. A derived class
    // may still forbid copies, as `Preferences` does.
    PreferencesDataSource() = default;
    PreferencesDataSource(const PreferencesDataSource&) = default;
    PreferencesDataSource& operator=(const PreferencesDataSource&) = default;
    PreferencesDataSource(PreferencesDataSource&&) = default;
    PreferencesDataSource& operator=(PreferencesDataSource&&) = default;
};

}  // namespace VELTRANO
