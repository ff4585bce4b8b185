#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <vt_audio_volume_interface.h>

namespace VTAudio {

/**
 * Gain per channel (up to 8) with an optional linear ramp: with a ramp period p the gain moves by
 * 0.005 every p + 1 samples towards its target. Changed and run only inside the audio cycle.
 */
class VTAudioVolume : public IVTAudioVolume {
public:
    static constexpr double kRampStep = 0.005;

    VTAudioVolume();

    void set_change_volume_sample(size_t samples) override { ramp_period = samples; }
    void reset(double volume) override;
    void set_volume(double volume) override;
    void set_volume(size_t ch, double volume) override;
    std::vector<double> get_volume() override { return m_targets; }
    double get_volume(size_t ch) override { return ch < kChannels ? target[ch] : 1.0; }
    void do_process(VTAudioDataEigen& data) override;
    bool set_param(const std::unordered_map<std::string, double>& params) override;
    double run_magnitude() const override { return m_run_magnitude; }

    double get_current(size_t ch) const { return ch < kChannels ? current[ch] : 1.0; }

    /** Whether a run measures its block's peaks (on by default). Off, a run that would change no
     *  sample (settled at unity) does nothing at all, and the peaks are left as they were. */
    void set_metered(bool on) { metered = on; }

private:
    void ramp_channel(double* samples, size_t stride, size_t n, size_t ch);

    std::vector<double> m_targets;
    double target[kChannels];
    double current[kChannels];
    uint64_t ramp_period = 0;
    bool metered = true;
    uint64_t ramp_count[kChannels] = {};
    double m_run_magnitude = std::numeric_limits<double>::quiet_NaN();
};

/**
 * On/off volume. Muted, a block becomes silence of the same length (`hold_samples`) or disappears,
 * which closes a mixer route.
 */
class VTAudioMuteVolume : public IVTAudioVolume {
public:
    void reset(double /*volume*/) override { muted = false; }
    void set_volume(double volume) override { muted = !(volume > 0.0); }
    void set_volume(size_t /*ch*/, double volume) override { muted = !(volume > 0.0); }
    std::vector<double> get_volume() override { return std::vector<double>(kChannels, muted ? 0.0 : 1.0); }
    double get_volume(size_t /*ch*/) override { return muted ? 0.0 : 1.0; }
    void do_process(VTAudioDataEigen& data) override;
    bool closes_route() const override { return muted && !hold_samples; }
    /** "hold_sample_num" >= 0.5 keeps muted blocks' length; false (unchanged) without the key. */
    bool set_param(const std::unordered_map<std::string, double>& params) override;

    bool is_muted() const { return muted; }

private:
    bool muted = false;
    bool hold_samples = false;
    std::string param_key = "hold_sample_num";
};

}  // namespace VTAudio
