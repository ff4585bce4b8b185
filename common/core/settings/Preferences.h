#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * The user's preferences as the engine reads them. Volumes, reverb and pan are fractions 0.0 to 1.0.
 * A dirty flag is true while the pending value differs from the committed one, i.e. the user changed it
 * since the last save. Main thread.
 */
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual double getMicInputVolume() const = 0;
    virtual double getMicInputReverb() const = 0;
    virtual double getFileInputVolume() const = 0;
    virtual double getMainOutVolume() const = 0;
    virtual double getMonitorVolume() const = 0;
    virtual double getMonitorPanpot() const = 0;
    virtual double getMetronomeVolume() const = 0;
    virtual double getAlertVolume() const = 0;
    virtual std::int32_t getMetronomeTempo() const = 0;
    virtual std::int32_t getMetronomeTone() const = 0;
    /** The preference "soundQualityType"; 0 when absent. */
    virtual std::int32_t getSoundQualityType() const = 0;
    virtual std::int32_t getSoundQualitySamplerate() const = 0;
    virtual std::int32_t getSoundQualityCodec() const = 0;
    virtual std::int32_t getSoundQualityChannels() const = 0;
    virtual bool isEnabledAlert() const = 0;
    virtual bool isEnabledMidiControl() const = 0;
    virtual bool isEnabledAudioInterpolation() const = 0;
    virtual bool isEnabledMainOutLimiter() const = 0;
    virtual bool isEnabledInputLimiter() const = 0;
    virtual std::string getMidiInputDevice() const = 0;
    virtual std::string getMidiOutputDevice() const = 0;

    virtual bool isDirtySoundQualityType() const = 0;
    virtual bool isDirtySoundQualitySamplerate() const = 0;
    virtual bool isDirtySoundQualityCodec() const = 0;
    virtual bool isDirtySoundQualityChannels() const = 0;
    virtual bool isDirtyEnabledAudioInterpolation() const = 0;

    /** Stores the audio-interpolation preference as a pending value. */
    virtual void setEnabledAudioInterpolation(bool enabled) = 0;

protected:
    Preferences() = default;
    Preferences(const Preferences&) = default;
    Preferences& operator=(const Preferences&) = default;
    Preferences(Preferences&&) = default;
    Preferences& operator=(Preferences&&) = default;
};

}  // namespace VELTRANO
