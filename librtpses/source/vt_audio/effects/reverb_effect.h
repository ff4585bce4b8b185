#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <heff_core.h>
#include <vt_audio_effect_interface.h>

/**
 * Reverb on the capture path, driven through an effect core. Without a core every block passes
 * unchanged. Amount, rate and processing use the node's own lock (not the base's); blocks of any
 * length are processed in chunks that fit the node's buffers. When the amount falls to 0 the block
 * passes unchanged at once, while the core goes on for kDrainSeconds of audio on silence with its
 * output discarded, so that its delay lines are empty when the reverb is turned up again.
 */
class ReverbEffect : public VTAudio::IVTAudioEffect {
public:
    static constexpr size_t kBufferSamples = 65536;
    static constexpr uint8_t kMaxAmount = 127;
    static constexpr unsigned int kDrainSeconds = 4;

    /** A node with the engine's reverb core (a variation-block core); without memory for it, none. */
    ReverbEffect();
    /** Takes ownership of `core` (may be null) and selects the reverb type at 44100 Hz. */
    explicit ReverbEffect(std::unique_ptr<heff::dmi::CCore> core);
    explicit ReverbEffect(std::nullptr_t) : ReverbEffect(std::unique_ptr<heff::dmi::CCore>()) {}
    ~ReverbEffect() override;

    void do_process(VTAudio::VTAudioDataEigen& data) override;
    /** Without a core the node never changes a sample. */
    bool keeps_samples() const override { return !core; }

    /** Sets the reverb amount (values above 127 count as 127); the core hears only changes. */
    void set_amount(unsigned int value);
    uint8_t get_amount() const;
    /** Passes the processing rate to the core. */
    void set_samplerate(unsigned int rate);

    bool has_core() const { return static_cast<bool>(core); }
    /** Frames of silence the core still runs after the amount fell to 0. */
    size_t drain_frames() const;

private:
    void drain(size_t frames);

    mutable VTAudio::GraphLock m_mutex;
    std::unique_ptr<heff::dmi::CCore> core;
    uint8_t amount = 0;
    unsigned int rate = 44100;
    size_t drain_left = 0;
    std::unique_ptr<float[]> m_in_left;
    std::unique_ptr<float[]> m_in_right;
    std::unique_ptr<float[]> m_out_left;
    std::unique_ptr<float[]> m_out_right;
};
