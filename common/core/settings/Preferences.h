/*
 * Gives typed access to one store of named settings, so callers handle bools, numbers, enums and
 * sets instead of key texts. A setter nominates a pending value under its `Key` text, a getter
 * reads it back through a private helper of the matching type, and a dirty test compares it with
 * the committed one. `save` is the step that takes pending values to the file. The expected order
 * is `initialize`, `load`, any mix of reads and writes, then `save`. `initialize` swaps the store
 * the others share, so it belongs before other threads use the object.
 */
#pragma once

#include "IPreferences.h"
#include "SettingSystem.h"
#include "SettingSystemDelegate.h"

#include <BroadcastProvider.h>
#include <Notification.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace VELTRANO {

// A forward declaration is enough because the class is only named in a `shared_ptr` parameter and
// a `weak_ptr` member, neither of which needs the full type here.
class WidgetManager;

/**
 * The user's 45 preferences in "preferences.json": typed getters with fixed defaults, setters that clamp
 * what they store, a dirty test per key and a `sanitize` step that repairs the clamped keys after every
 * successful load. "roomPasswordDraft" is a password: it is stored encrypted under its own label (the
 * key), "" in clear. `setEnabledLog`, `setEnabledMainOutLimiter` and `setEnabledInputLimiter` post bus
 * keys 22, 23 and 24 for the main thread every time they run. Create with std::make_shared (the store
 * holds it weakly as its delegate); a plain local object loads without sanitizing. Any thread: every
 * getter and setter goes through the store's lock.
 */
class Preferences final : public std::enable_shared_from_this<Preferences>,
                          public IPreferences,
                          public SettingSystemDelegate,
                          public BroadcastProvider {
public:
    /** The default of every fader preference: 127 of 216 steps. */
    static constexpr double kDefaultVolume = 127.0 / 216.0;

    // The texts under which values are stored. Changing one cuts the link to values already saved:
    // the old entry is no longer looked up and the getter falls back to its default. Several
    // names, such as `isEnabledLog`, are also methods of the outer class, and the nested struct
    // keeps the two apart.
    struct Key {
        static constexpr const char* welcomeTutorialPresented = "welcomeTutorialPresented";
        static constexpr const char* audioSettingsTutorialPresented = "audioSettingsTutorialPresented";
        static constexpr const char* lobbyTutorialPresented = "lobbyTutorialPresented";
        static constexpr const char* studioTutorialPresented = "studioTutorialPresented";
        static constexpr const char* micInputVolume = "micInputVolume";
        static constexpr const char* micInputReverb = "micInputReverb";
        static constexpr const char* fileInputVolume = "fileInputVolume";
        static constexpr const char* mainOutVolume = "mainOutVolume";
        static constexpr const char* monitorVolume = "monitorVolume";
        static constexpr const char* monitorPanpot = "monitorPanpot";
        static constexpr const char* metronomeVolume = "metronomeVolume";
        static constexpr const char* metronomeTempo = "metronomeTempo";
        static constexpr const char* metronomeTone = "metronomeTone";
        static constexpr const char* isEnabledLog = "isEnabledLog";
        static constexpr const char* isEnabledAlert = "isEnabledAlert";
        static constexpr const char* alertVolume = "alertVolume";
        static constexpr const char* isEnabledMidiControl = "isEnabledMidiControl";
        static constexpr const char* midiInputDevice = "midiInputDevice";
        static constexpr const char* midiOutputDevice = "midiOutputDevice";
        static constexpr const char* soundQualityType = "soundQualityType";
        static constexpr const char* soundQualitySamplerate = "soundQualitySamplerate";
        static constexpr const char* soundQualityCodec = "soundQualityCodec";
        static constexpr const char* soundQualityChannels = "soundQualityChannels";
        static constexpr const char* isEnabledAudioInterpolation = "isEnabledAudioInterpolation";
        static constexpr const char* isSuppressedUpdateNotification = "isSuppressedUpdateNotification";
        static constexpr const char* roomNameDraft = "roomNameDraft";
        static constexpr const char* roomDescriptionDraft = "roomDescriptionDraft";
        // This text serves twice, as the key and as the encryption label, so renaming it affects
        // both finding the saved value and decrypting it.
        static constexpr const char* roomPasswordDraft = "roomPasswordDraft";
        static constexpr const char* roomTagMaskDraft = "roomTagMaskDraft";
        static constexpr const char* roomOriginalTagDraft = "roomOriginalTagDraft";
        static constexpr const char* roomVisibilityDraft = "roomVisibilityDraft";
        static constexpr const char* isEnabledRoomFilter = "isEnabledRoomFilter";
        // Each of the three `preferred...` keys holds a whole set under one key, so a change to a
        // single member makes the entire key dirty.
        static constexpr const char* preferredCountries = "preferredCountries";
        static constexpr const char* preferredLocks = "preferredLocks";
        static constexpr const char* preferredTags = "preferredTags";
        static constexpr const char* isEnabledAlertExternalLink = "isEnabledAlertExternalLink";
        static constexpr const char* zoomFactor = "zoomFactor";
        static constexpr const char* chatFontSizeOffset = "chatFontSizeOffset";
        static constexpr const char* isEnabledAutoReloadOnlineRoomCatalog =
            "isEnabledAutoReloadOnlineRoomCatalog";
        static constexpr const char* isEnabledAutoMuteIntoLobby = "isEnabledAutoMuteIntoLobby";
        static constexpr const char* isEnabledAutoShowChatMessage = "isEnabledAutoShowChatMessage";
        static constexpr const char* isEnabledSuppressUntrustedVolume = "isEnabledSuppressUntrustedVolume";
        // The two limiter keys have a default, a getter and a setter but no typed dirty test. Pass
        // the constant to `isDirty` to ask about them.
        static constexpr const char* isEnabledMainOutLimiter = "isEnabledMainOutLimiter";
        static constexpr const char* isEnabledInputLimiter = "isEnabledInputLimiter";
        static constexpr const char* isEnabledAutoAudioQualitySwitch = "isEnabledAutoAudioQualitySwitch";
    };

    /** The widget manager of the preferences panel (16) is only held; nothing is broadcast through it. */
    explicit Preferences(const std::shared_ptr<WidgetManager>& widget_manager = nullptr);
    // Defaulting this inline makes the compiler need the complete `SettingSystem` for the
    // `unique_ptr`, which is why its header is included rather than forward declared. Nothing here
    // calls `save`, so pending changes must be saved earlier.
    ~Preferences() override = default;
    // Copying and moving are all ruled out: the store knows this particular object as its
    // delegate, so a second or relocated object would own a store that reports to somebody else.
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;
    Preferences(Preferences&&) = delete;
    Preferences& operator=(Preferences&&) = delete;

    /** A new, unencrypted store on `path` (the file is not read), replacing any earlier one. */
    void initialize(const std::string& path);
    // Does nothing at all: it neither writes the file nor drops the store. A caller that wants to
    // keep pending changes has to call `save` itself.
    void finalize() {}
    /** Loads the store; a failed load leaves every value as it was (defaults at start-up). */
    void load();
    /** Commits and writes the file; false when it could not be written. */
    bool save();
    /** Every value back to its default (pending and committed); the file keeps its text until `save`. */
    void reset();
    /** The pending values become the committed ones without writing. */
    void commit();
    // The delegate callback that the store invokes after loading, which is why it is public and an
    // override. It has to leave an already valid value alone, since it runs on every successful
    // load and not just on damaged files.
    void sanitize() override;
    /** Whether the key's pending value differs from its committed one. */
    bool isDirty(const std::string& key) const;
    /** The `SettingValue` alternative the key is stored as; none for a text that is no preference. */
    static std::optional<std::size_t> kindOf(const std::string& key);
    /** Nominates a value as a file would hold it, past the setters (tests and rigs that preset values;
     *  `sanitize` repairs what it must). */
    void nominateStored(const std::string& key, const SettingValue& value);

    // The inline defaults return constants and never touch the store, so they can be asked for
    // before `initialize` or `load` and do not change when the user's values do.
    bool defaultWelcomeTutorialPresented() const override { return false; }
    bool defaultAudioSettingsTutorialPresented() const override { return false; }
    bool defaultLobbyTutorialPresented() const override { return false; }
    bool defaultStudioTutorialPresented() const override { return false; }
    // Works out at 127 / 216, about 0.588. The division is done in floating point because both
    // operands are written as doubles; with integers it would give 0.
    double defaultMicInputVolume() const override { return kDefaultVolume; }
    double defaultMicInputReverb() const override { return 0.0; }
    double defaultFileInputVolume() const override { return kDefaultVolume; }
    double defaultMainOutVolume() const override { return kDefaultVolume; }
    double defaultMonitorVolume() const override { return kDefaultVolume; }
    // The middle of a 0 to 1 fraction, unlike the faders, whose default sits a little higher at
    // about 0.588.
    double defaultMonitorPanpot() const override { return 0.5; }
    double defaultMetronomeVolume() const override { return kDefaultVolume; }
    std::int32_t defaultMetronomeTempo() const override { return 120; }
    std::int32_t defaultMetronomeTone() const override { return 0; }
    bool defaultEnabledLog() const override { return true; }
    bool defaultEnabledAlert() const override { return true; }
    double defaultAlertVolume() const override { return kDefaultVolume; }
    bool defaultEnabledMidiControl() const override { return false; }
    std::string defaultMidiInputDevice() const override { return std::string(); }
    std::string defaultMidiOutputDevice() const override { return std::string(); }
    // The four sound quality values travel as plain integers, so nothing in their types stops one
    // from being passed in place of another. Match the key with care when changing them.
    std::int32_t defaultSoundQualityType() const override { return 0; }
    std::int32_t defaultSoundQualitySamplerate() const override { return 0; }
    std::int32_t defaultSoundQualityCodec() const override { return 3; }
    std::int32_t defaultSoundQualityChannels() const override { return 1; }
    bool defaultEnabledAudioInterpolation() const override { return true; }
    bool defaultSuppressedUpdateNotification() const override { return false; }
    std::string defaultRoomNameDraft() const override { return std::string(); }
    std::string defaultRoomDescriptionDraft() const override { return std::string(); }
    std::string defaultRoomPasswordDraft() const override { return std::string(); }
    std::int32_t defaultRoomTagMaskDraft() const override { return 0; }
    std::string defaultRoomOriginalTagDraft() const override { return std::string(); }
    // Uses the enum and not an integer, so callers of the default, the getter and the setter
    // cannot mix it up with the integer room preferences such as the tag mask.
    RoomVisibility defaultRoomVisibilityDraft() const override { return RoomVisibility::publicRoom; }
    bool defaultEnabledRoomFilter() const override { return false; }
    std::set<Country> defaultPreferredCountries() const override;
    std::set<LockStatus> defaultPreferredLocks() const override;
    // The empty braces build an empty set, which is also why `tagSet` needs no fallback parameter.
    std::set<std::string> defaultPreferredTags() const override { return {}; }
    bool defaultEnabledAlertExternalLink() const override { return true; }
    // `getZoomFactor` returns an optional, so this number is what a caller can put in its place
    // when the optional is empty: `value_or(defaultZoomFactor())` then gives 100.
    std::int32_t defaultZoomFactor() const override { return 100; }
    std::int32_t defaultChatFontSizeOffset() const override { return 0; }
    bool defaultEnabledAutoReloadOnlineRoomCatalog() const override { return true; }
    bool defaultEnabledAutoMuteIntoLobby() const override { return true; }
    bool defaultEnabledAutoShowChatMessage() const override { return false; }
    bool defaultEnabledSuppressUntrustedVolume() const override { return true; }
    bool defaultEnabledAutoAudioQualitySwitch() const override { return true; }
    // Getters show the pending state, so a change is visible as soon as its setter returns, before
    // any save. With the alert committed as true, `setEnabledAlert(false)` makes `isEnabledAlert`
    // return false at once and `isDirtyEnabledAlert` return true.
    bool isWelcomeTutorialPresented() const override;
    bool isAudioSettingsTutorialPresented() const override;
    bool isLobbyTutorialPresented() const override;
    bool isStudioTutorialPresented() const override;
    // The result is a fraction, not a step count. The default of 127 steps out of 216 comes back
    // as about 0.588, so a fader display has to multiply by 216 to get its step.
    double getMicInputVolume() const override;
    double getMicInputReverb() const override;
    double getFileInputVolume() const override;
    double getMainOutVolume() const override;
    double getMonitorVolume() const override;
    double getMonitorPanpot() const override;
    double getMetronomeVolume() const override;
    std::int32_t getMetronomeTempo() const override;
    std::int32_t getMetronomeTone() const override;
    bool isEnabledLog() const override;
    bool isEnabledAlert() const override;
    double getAlertVolume() const override;
    bool isEnabledMidiControl() const override;
    std::string getMidiInputDevice() const override;
    std::string getMidiOutputDevice() const override;
    std::int32_t getSoundQualityType() const override;
    std::int32_t getSoundQualitySamplerate() const override;
    std::int32_t getSoundQualityCodec() const override;
    std::int32_t getSoundQualityChannels() const override;
    bool isEnabledAudioInterpolation() const override;
    bool isSuppressedUpdateNotification() const override;
    std::string getRoomNameDraft() const override;
    std::string getRoomDescriptionDraft() const override;
    // Hands back the password in clear, having gone through `secretText` and not `text`. Reading
    // this key with `text` would give the encrypted form.
    std::string getRoomPasswordDraft() const override;
    std::int32_t getRoomTagMaskDraft() const override;
    std::string getRoomOriginalTagDraft() const override;
    RoomVisibility getRoomVisibilityDraft() const override;
    bool isEnabledRoomFilter() const override;
    // The set getters return by value, so editing the result changes nothing in the preferences
    // until it is passed to the matching setter.
    std::set<Country> getPreferredCountries() const override;
    std::set<LockStatus> getPreferredLocks() const override;
    std::set<std::string> getPreferredTags() const override;
    bool isEnabledAlertExternalLink() const override;
    // The one getter that can report that there is no value. Test the optional before using it,
    // because dereferencing an empty one is undefined behaviour.
    std::optional<std::int32_t> getZoomFactor() const override;
    std::int32_t getChatFontSizeOffset() const override;
    bool isEnabledAutoReloadOnlineRoomCatalog() const override;
    bool isEnabledAutoMuteIntoLobby() const override;
    bool isEnabledAutoShowChatMessage() const override;
    bool isEnabledSuppressUntrustedVolume() const override;
    bool isEnabledMainOutLimiter() const override;
    bool isEnabledInputLimiter() const override;
    bool isEnabledAutoAudioQualitySwitch() const override;
    // The typed dirty tests only bind a name to a key and leave the comparison to `isDirty`. The
    // comparison is between values, not a record of calls: with true committed, setting false
    // makes the key dirty and setting true again makes it unchanged. After `reset` the answer is
    // false even if the file still holds other values, so do not use these tests alone to decide
    // whether a save is needed then.
    bool isDirtyWelcomeTutorialPresented() const override { return isDirty(Key::welcomeTutorialPresented); }
    bool isDirtyAudioSettingsTutorialPresented() const override {
        return isDirty(Key::audioSettingsTutorialPresented);
    }
    bool isDirtyLobbyTutorialPresented() const override { return isDirty(Key::lobbyTutorialPresented); }
    bool isDirtyStudioTutorialPresented() const override { return isDirty(Key::studioTutorialPresented); }
    bool isDirtyMicInputVolume() const override { return isDirty(Key::micInputVolume); }
    bool isDirtyMicInputReverb() const override { return isDirty(Key::micInputReverb); }
    bool isDirtyFileInputVolume() const override { return isDirty(Key::fileInputVolume); }
    bool isDirtyMainOutVolume() const override { return isDirty(Key::mainOutVolume); }
    bool isDirtyMonitorVolume() const override { return isDirty(Key::monitorVolume); }
    bool isDirtyMonitorPanpot() const override { return isDirty(Key::monitorPanpot); }
    bool isDirtyMetronomeVolume() const override { return isDirty(Key::metronomeVolume); }
    bool isDirtyMetronomeTempo() const override { return isDirty(Key::metronomeTempo); }
    bool isDirtyMetronomeTone() const override { return isDirty(Key::metronomeTone); }
    bool isDirtyEnabledLog() const override { return isDirty(Key::isEnabledLog); }
    bool isDirtyEnabledAlert() const override { return isDirty(Key::isEnabledAlert); }
    bool isDirtyAlertVolume() const override { return isDirty(Key::alertVolume); }
    bool isDirtyEnabledMidiControl() const override { return isDirty(Key::isEnabledMidiControl); }
    bool isDirtyMidiInputDevice() const override { return isDirty(Key::midiInputDevice); }
    bool isDirtyMidiOutputDevice() const override { return isDirty(Key::midiOutputDevice); }
    bool isDirtySoundQualityType() const override { return isDirty(Key::soundQualityType); }
    bool isDirtySoundQualitySamplerate() const override { return isDirty(Key::soundQualitySamplerate); }
    bool isDirtySoundQualityCodec() const override { return isDirty(Key::soundQualityCodec); }
    bool isDirtySoundQualityChannels() const override { return isDirty(Key::soundQualityChannels); }
    bool isDirtyEnabledAudioInterpolation() const override {
        return isDirty(Key::isEnabledAudioInterpolation);
    }
    bool isDirtySuppressedUpdateNotification() const override {
        return isDirty(Key::isSuppressedUpdateNotification);
    }
    bool isDirtyRoomNameDraft() const override { return isDirty(Key::roomNameDraft); }
    bool isDirtyRoomDescriptionDraft() const override { return isDirty(Key::roomDescriptionDraft); }
    // Compares what is stored for the key, so callers learn that the draft changed without
    // handling the password itself.
    bool isDirtyRoomPasswordDraft() const override { return isDirty(Key::roomPasswordDraft); }
    bool isDirtyRoomTagMaskDraft() const override { return isDirty(Key::roomTagMaskDraft); }
    bool isDirtyRoomOriginalTagDraft() const override { return isDirty(Key::roomOriginalTagDraft); }
    bool isDirtyRoomVisibilityDraft() const override { return isDirty(Key::roomVisibilityDraft); }
    bool isDirtyEnabledRoomFilter() const override { return isDirty(Key::isEnabledRoomFilter); }
    bool isDirtyPreferredCountries() const override { return isDirty(Key::preferredCountries); }
    bool isDirtyPreferredLocks() const override { return isDirty(Key::preferredLocks); }
    bool isDirtyPreferredTags() const override { return isDirty(Key::preferredTags); }
    bool isDirtyEnabledAlertExternalLink() const override { return isDirty(Key::isEnabledAlertExternalLink); }
    bool isDirtyZoomFactor() const override { return isDirty(Key::zoomFactor); }
    bool isDirtyChatFontSizeOffset() const override { return isDirty(Key::chatFontSizeOffset); }
    bool isDirtyEnabledAutoReloadOnlineRoomCatalog() const override {
        return isDirty(Key::isEnabledAutoReloadOnlineRoomCatalog);
    }
    bool isDirtyEnabledAutoMuteIntoLobby() const override { return isDirty(Key::isEnabledAutoMuteIntoLobby); }
    bool isDirtyEnabledAutoShowChatMessage() const override {
        return isDirty(Key::isEnabledAutoShowChatMessage);
    }
    bool isDirtyEnabledSuppressUntrustedVolume() const override {
        return isDirty(Key::isEnabledSuppressUntrustedVolume);
    }
    bool isDirtyEnabledAutoAudioQualitySwitch() const override {
        return isDirty(Key::isEnabledAutoAudioQualitySwitch);
    }
    // Separates a missing value from one that equals its default, which most getters cannot show:
    // `getMetronomeTone` returns 0 in both cases. It takes free text, so a misspelt key is not
    // caught by the compiler; prefer the `Key` constants.
    bool hasValue(const std::string& key) const override;
    // Both limiters start switched on, matching the fallback a reader should see when the keys are
    // missing from an older or partial file.
    bool defaultEnabledMainOutLimiter() const override { return true; }
    bool defaultEnabledInputLimiter() const override { return true; }
    // Setters change the pending value only, and the file stays as it is until `save`. They return
    // nothing, so a clamp is not reported: read the value back to learn what was really stored.
    void setWelcomeTutorialPresented(bool enabled) override;
    void setAudioSettingsTutorialPresented(bool enabled) override;
    void setLobbyTutorialPresented(bool enabled) override;
    void setStudioTutorialPresented(bool enabled) override;
    // Expects the fader position as a fraction of its travel. Step 108 of 216 is passed as 108.0 /
    // 216.0 = 0.5; passing 108 itself would be far outside the range.
    void setMicInputVolume(double fraction) override;
    void setMicInputReverb(double fraction) override;
    void setFileInputVolume(double fraction) override;
    void setMainOutVolume(double fraction) override;
    void setMonitorVolume(double fraction) override;
    void setMonitorPanpot(double fraction) override;
    void setMetronomeVolume(double fraction) override;
    void setMetronomeTempo(std::int32_t value) override;
    void setMetronomeTone(std::int32_t value) override;
    // Posts even when the value is unchanged, so listeners must cope with repeats. A listener that
    // reacts by calling this setter again would cause another post each time.
    void setEnabledLog(bool enabled) override;
    void setEnabledAlert(bool enabled) override;
    void setAlertVolume(double fraction) override;
    void setEnabledMidiControl(bool enabled) override;
    void setMidiInputDevice(const std::string& text) override;
    void setMidiOutputDevice(const std::string& text) override;
    void setSoundQualityType(std::int32_t value) override;
    void setSoundQualitySamplerate(std::int32_t value) override;
    void setSoundQualityCodec(std::int32_t value) override;
    void setSoundQualityChannels(std::int32_t value) override;
    void setEnabledAudioInterpolation(bool enabled) override;
    void setSuppressedUpdateNotification(bool enabled) override;
    void setRoomNameDraft(const std::string& text) override;
    void setRoomDescriptionDraft(const std::string& text) override;
    // Goes through `nominateSecret` so that the clear text does not become the stored value. An
    // empty password skips encryption, which lets an erased draft be stored as an empty text.
    void setRoomPasswordDraft(const std::string& password) override;
    void setRoomTagMaskDraft(std::int32_t value) override;
    void setRoomOriginalTagDraft(const std::string& text) override;
    void setRoomVisibilityDraft(RoomVisibility visibility) override;
    void setEnabledRoomFilter(bool enabled) override;
    // Replaces the whole set. To add one country, read the set, insert into it and pass it back.
    // Those are two separate lock periods, so a change made by another thread in between is
    // overwritten; keep such edits on one thread.
    void setPreferredCountries(const std::set<Country>& countries) override;
    void setPreferredLocks(const std::set<LockStatus>& locks) override;
    void setPreferredTags(const std::set<std::string>& tags) override;
    void setEnabledAlertExternalLink(bool enabled) override;
    // Takes a plain integer while the getter returns an optional, so the "no value" state cannot
    // be produced through this setter.
    void setZoomFactor(std::int32_t value) override;
    void setChatFontSizeOffset(std::int32_t value) override;
    void setEnabledAutoReloadOnlineRoomCatalog(bool enabled) override;
    void setEnabledAutoMuteIntoLobby(bool enabled) override;
    void setEnabledAutoShowChatMessage(bool enabled) override;
    void setEnabledSuppressUntrustedVolume(bool enabled) override;
    // The limiter setters announce each call, so code that runs the audio can follow the switch
    // without polling the getter.
    void setEnabledMainOutLimiter(bool enabled) override;
    void setEnabledInputLimiter(bool enabled) override;
    void setEnabledAutoAudioQualitySwitch(bool enabled) override;

private:
    // The four plain readers share one rule: a key that is missing or holds another type yields
    // the fallback instead of an error. The fallback should be the matching `default...` value, or
    // the getter and the default would disagree.
    bool flag(const char* key, bool fallback) const;
    double number(const char* key, double fallback) const;
    std::int32_t integer(const char* key, std::int32_t fallback) const;
    // Takes no fallback because the text preferences all default to an empty string, which is what
    // a missing key gives.
    std::string text(const char* key) const;
    // The counterpart of `nominateSecret`. Both must use the same key, since it is also the label
    // the text was encrypted under.
    std::string secretText(const char* key) const;
    // The common way from the typed setters into the store. Clamping belongs before this call,
    // because the value is taken as it is given.
    void nominate(const char* key, const SettingValue& value);
    void nominateSecret(const char* key, const std::string& plain);
    // Const because it only sends a notification and leaves the preferences unchanged. Call it
    // after nominating, so that a listener reading the preference finds the new value.
    void announce(Notification::Key key) const;
    // `Read` turns one stored entry into a `Member`, so countries and locks can share the code.
    // `Member` is deduced from `fallback`, which must therefore be a real `std::set` and not a
    // bare braced list. Repeated entries collapse, as in any set. The body is not in the header,
    // so it can be used only where the definition is visible.
    template <typename Member, typename Read>
    std::set<Member> keyedSet(const char* key, Read read, std::set<Member> fallback) const;
    // Separate from `keyedSet` because tags are already strings and need no conversion.
    std::set<std::string> tagSet(const char* key) const;

    // Weak, so the preferences do not keep the widget manager alive. It is empty when the
    // constructor gets its default null pointer.
    std::weak_ptr<WidgetManager> m_widget_manager;
    // Sole owner of the store. Replacing it in `initialize` discards the old store with its
    // pending values, and the lock inside a store cannot protect this pointer itself.
    std::unique_ptr<SettingSystem> m_store;
};

}  // namespace VELTRANO
