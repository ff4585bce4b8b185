#pragma once

#include <AudioSettingsDataSource.h>
#include <AudioSettingsDelegate.h>
#include <Preferences.h>
#include <QLAudioDriverConfig.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

/**
 * The settings panel's rules that need no engine: reading the driver panel's list entries, moving the
 * driver configuration to and from the audio settings, deciding whether closing the panel must re-enter
 * the room, and the fields of the driver-start log line. Main thread.
 */
namespace QLAppSettingsRules {

/** The "VST mode" driver's name: its configuration is the plug-in host's and is never stored. */
inline constexpr const char* kVstModeDriverName = "VST mode";

/** Preference fractions (0.0 to 1.0) to widget values: rounded to nearest and clamped to 0..scale, so
 *  that each step a save divides comes back as itself; a fraction that is not finite counts as
 *  `fallback` (the key's default). */
inline constexpr double kVolumeScale = 216.0;
inline constexpr double kReverbScale = 127.0;
inline constexpr double kPanScale = 254.0;
std::int32_t scaled(double fraction, double scale, double fallback);

/** The text as a whole decimal number (optional sign, digits only); none otherwise. */
std::optional<std::int32_t> readDecimal(const std::string& text);

/** A sample-rate entry ("48000 Hz") as a number: trailing spaces, "H" and "z" are dropped first. */
std::optional<std::int32_t> readRateEntry(std::string text);

/** The stored audio settings as a driver configuration; a new configuration without them. */
QLAudioDriverConfig configFromAudioSettings(const VELTRANO::AudioSettingsDataSource* settings);

/**
 * Stores every field of `config` in the audio settings, in field order with the stereo flag and the
 * extra settings last. Nothing is stored without settings or for the "VST mode" driver (exactly that
 * name). True when it stored.
 */
bool storeConfig(VELTRANO::AudioSettingsDelegate* settings, const QLAudioDriverConfig& config);

/**
 * What the panels show when the settings panel closes. A list value is set only when the list's
 * selection is a valid entry; the quality values are the sound-quality type, the rate class, the codec
 * class and the channel count the lists stand for.
 */
struct PanelSelection {
    std::optional<std::int32_t> quality_type;
    std::optional<std::int32_t> quality_rate;
    std::optional<std::int32_t> quality_codec;
    std::optional<std::int32_t> quality_channels;
    bool audio_interpolation = false;
    std::optional<std::string> driver_name;    // driver panel widget 1
    std::optional<std::string> device_name;    // widget 2
    std::optional<std::string> input_device;   // widget 3
    std::optional<std::string> output_device;  // widget 4
    std::optional<std::string> rate_entry;     // widget 5
    std::optional<std::string> buffer_entry;   // widget 6
    /** Whether a member came or went while the panel was open. */
    bool members_changed = false;
};

/**
 * Whether closing the settings panel must leave and re-enter the room: a setting the session depends
 * on differs from the stored one or is still unsaved, or the members changed. False without
 * preferences or audio settings. An entry that does not read as a number counts as unchanged.
 */
bool needRejoin(const PanelSelection& panel, const VELTRANO::Preferences* preferences,
                const VELTRANO::AudioSettingsDataSource* audio_settings);

/**
 * The fields of the "Start audio driver" log line: driver and device name and the two rates from the
 * configuration, the device names as the panel's lists show them (empty without a valid selection).
 */
std::map<std::string, std::string> startDriverLogFields(const QLAudioDriverConfig& config,
                                                        const std::optional<std::string>& input_device,
                                                        const std::optional<std::string>& output_device);

}  // namespace QLAppSettingsRules
