/*
 * Abstract set of setters through which preference values are handed over one at a time. The
 * caller needs no knowledge of the class behind it, and the interface itself has no state, no
 * getter and no save. Code that holds only this type can therefore propose changes but can neither
 * read them back nor make them permanent; whoever owns the implementation does both. The setters
 * do not depend on each other in their signatures, so the interface demands no order of calls.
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

/** The preferences' write side: each setter clamps or normalises and nominates a pending value; nothing
 * reaches the file before `save`. Any thread. */
class PreferencesDelegate {
public:
    // Virtual, so that deleting an implementation through a pointer to this interface runs the
    // implementation's own destructor.
    virtual ~PreferencesDelegate() = default;

    // Pure virtual like the setters after it: a setter added here leaves every implementing class
    // abstract until it defines that setter too.
    virtual void setWelcomeTutorialPresented(bool enabled) = 0;
    virtual void setAudioSettingsTutorialPresented(bool enabled) = 0;
    virtual void setLobbyTutorialPresented(bool enabled) = 0;
    virtual void setStudioTutorialPresented(bool enabled) = 0;
    // The return type is void, so a caller is not told when its number was clamped; a control that
    // shows the value has to fetch the effective one elsewhere.
    virtual void setMicInputVolume(double fraction) = 0;
    virtual void setMicInputReverb(double fraction) = 0;
    virtual void setFileInputVolume(double fraction) = 0;
    virtual void setMainOutVolume(double fraction) = 0;
    virtual void setMonitorVolume(double fraction) = 0;
    virtual void setMonitorPanpot(double fraction) = 0;
    virtual void setMetronomeVolume(double fraction) = 0;
    virtual void setMetronomeTempo(std::int32_t value) = 0;
    virtual void setMetronomeTone(std::int32_t value) = 0;
    virtual void setEnabledLog(bool enabled) = 0;
    virtual void setEnabledAlert(bool enabled) = 0;
    virtual void setAlertVolume(double fraction) = 0;
    virtual void setEnabledMidiControl(bool enabled) = 0;
    virtual void setMidiInputDevice(const std::string& text) = 0;
    virtual void setMidiOutputDevice(const std::string& text) = 0;
    virtual void setSoundQualityType(std::int32_t value) = 0;
    virtual void setSoundQualitySamplerate(std::int32_t value) = 0;
    virtual void setSoundQualityCodec(std::int32_t value) = 0;
    virtual void setSoundQualityChannels(std::int32_t value) = 0;
    virtual void setEnabledAudioInterpolation(bool enabled) = 0;
    virtual void setSuppressedUpdateNotification(bool enabled) = 0;
    virtual void setRoomNameDraft(const std::string& text) = 0;
    virtual void setRoomDescriptionDraft(const std::string& text) = 0;
    virtual void setRoomPasswordDraft(const std::string& password) = 0;
    virtual void setRoomTagMaskDraft(std::int32_t value) = 0;
    virtual void setRoomOriginalTagDraft(const std::string& text) = 0;
    virtual void setRoomVisibilityDraft(RoomVisibility visibility) = 0;
    virtual void setEnabledRoomFilter(bool enabled) = 0;
    // The selection arrives as a complete set, not as single additions or removals, and the set
    // type already rules out duplicates and makes insertion order irrelevant.
    virtual void setPreferredCountries(const std::set<Country>& countries) = 0;
    virtual void setPreferredLocks(const std::set<LockStatus>& locks) = 0;
    virtual void setPreferredTags(const std::set<std::string>& tags) = 0;
    virtual void setEnabledAlertExternalLink(bool enabled) = 0;
    virtual void setZoomFactor(std::int32_t value) = 0;
    virtual void setChatFontSizeOffset(std::int32_t value) = 0;
    virtual void setEnabledAutoReloadOnlineRoomCatalog(bool enabled) = 0;
    virtual void setEnabledAutoMuteIntoLobby(bool enabled) = 0;
    virtual void setEnabledAutoShowChatMessage(bool enabled) = 0;
    virtual void setEnabledSuppressUntrustedVolume(bool enabled) = 0;
    virtual void setEnabledMainOutLimiter(bool enabled) = 0;
    virtual void setEnabledInputLimiter(bool enabled) = 0;
    virtual void setEnabledAutoAudioQualitySwitch(bool enabled) = 0;

protected:
    // Construction, copying and moving are protected: implementations can still use them, but
    // outside code cannot copy through a base reference and slice the object.
    PreferencesDelegate() = default;
    PreferencesDelegate(const PreferencesDelegate&) = default;
    PreferencesDelegate& operator=(const PreferencesDelegate&) = default;
    PreferencesDelegate(PreferencesDelegate&&) = default;
    PreferencesDelegate& operator=(PreferencesDelegate&&) = default;
};

}  // namespace VELTRANO
