#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include <heff_core.h>
#include <vt_audio_effect_interface.h>

/**
 * Reverb on the capture path, driven through an effect core. Without a core every block passes
 * unchanged. Amount, rate and processing use the node's own lock (not the base's); blocks of any
 * length are processed in chunks that fit the node's buffers.
 */
class ReverbEffect : public VTAudio::IVTAudioEffect {
public:
    static constexpr size_t kBufferSamples = 65536;
    static constexpr uint8_t kMaxAmount = 127;

    /** A node without a core: blocks pass unchanged. */
    ReverbEffect();
    /** Takes ownership of `core` (may be null) and selects the reverb type at 44100 Hz. */
    explicit ReverbEffect(std::unique_ptr<heff::dmi::CCore> core);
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

private:
    mutable VTAudio::GraphLock m_mutex;
    std::unique_ptr<heff::dmi::CCore> core;
    uint8_t amount = 0;
    std::unique_ptr<float[]> m_in_left;
    std::unique_ptr<float[]> m_in_right;
    std::unique_ptr<float[]> m_out_left;
    std::unique_ptr<float[]> m_out_right;
};
