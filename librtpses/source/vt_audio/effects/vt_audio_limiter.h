#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vt_audio_effect_interface.h>

namespace VTAudio {

/**
 * Look-ahead peak limiter. The gain follows the smallest gain needed over the next `lookahead`
 * samples (a sliding minimum), with separate attack and release smoothing; the signal is delayed
 * by `lookahead` samples so the gain drops before a peak leaves. The audio cycle holds the
 * effect's lock while processing; set_limiter_param takes it from other threads.
 */
class VTAudioEffectLimiter : public IVTAudioEffect {
public:
    static constexpr double kThresholdDb = -0.1;
    static constexpr double kThreshold = 0.9885530946569389;  // 10^(-0.1 / 20)
    /** Channels the line is sized for when configured, so the first blocks never allocate. */
    static constexpr uint64_t kReservedChannels = 8;

    VTAudioEffectLimiter() = default;

    void do_process(VTAudioDataEigen& data) override;

    /** Sets attack, release and look-ahead (samples) and the -0.1 dB threshold; starts over. Sizes
     *  the delay line and the window for up to kReservedChannels channels. */
    void configure(uint64_t attack_samples, uint64_t release_samples, uint64_t lookahead_samples);

    uint64_t get_attack() const;
    uint64_t get_release() const;
    uint64_t get_lookahead() const;
    double get_threshold() const;
    double get_gain() const;

private:
    void restart();
    // The whole block at or below the threshold with the gain at unity and no lower gain in the
    // window: every frame would get gain 1, so the block only passes through the delay line.
    bool passes_at_unity(const double* samples, uint64_t count, double known_magnitude) const;
    void delay_only(double* samples, uint64_t frames);
    template <typename Channels>
    void limit(double* samples, uint64_t frames, Channels channel_count);

    uint64_t attack = 64;
    uint64_t release = 512;
    uint64_t lookahead = 0;
    double threshold_db = 0.0;
    double threshold = 1.0;
    double gain = 1.0;
    double attack_coef = 0.9844964370054085;   // exp(-1/64)
    double release_coef = 0.9980487811074755;  // exp(-1/512)
    uint64_t channels = 0;
    bool reset_pending = true;
    std::vector<double> delay_line;
    std::vector<double> held;  // the newest frames of a block while delay_only moves it
    uint64_t delay_pos = 0;
    std::vector<double> window_gain;
    std::vector<uint64_t> window_time;
    uint64_t window_head = 0;
    uint64_t window_tail = 0;
    uint64_t window_count = 0;
    uint64_t time = 0;
};

/**
 * Configures a limiter for a sample rate: attack 1 below 24000 Hz else 3, release 2048 >> shift,
 * look-ahead `lookahead` >> shift (shift 2 below 12000 Hz, 1 below 24000 Hz, else 0). Does nothing
 * for a null pointer, a node that is not a limiter, or settings that are already in place.
 */
void set_limiter_param(const std::shared_ptr<IVTAudioEffect>& node, unsigned int rate,
                       unsigned long lookahead);

}  // namespace VTAudio
