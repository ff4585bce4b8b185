#pragma once

#include <cstddef>
#include <cstdint>

#include <aud_dsp.h>
#include <vt_audio_format.h>

namespace VTAudio {

/**
 * Converts interleaved integer PCM from one rate to another through the factor converter. Input
 * waits until a whole converter block is there, so output arrives in whole blocks. The object is
 * large (about 1.3 MB): create it on the heap with plain `new` (not value-initialised, see the
 * rings' storage). One thread at a time, its owner's.
 */
class VTAudioSRC final {
public:
    static constexpr unsigned int kRingBytes = 524288;

    VTAudioSRC() = default;
    VTAudioSRC(const VTAudioSRC&) = delete;
    VTAudioSRC& operator=(const VTAudioSRC&) = delete;
    VTAudioSRC(VTAudioSRC&&) = delete;
    VTAudioSRC& operator=(VTAudioSRC&&) = delete;
    ~VTAudioSRC() = default;

    /** False for float types, more than two channels or a rate pair the converter cannot serve. */
    bool initialize(unsigned int in_rate, unsigned int out_rate, IntType sample_type, size_t channels);

    /**
     * Converts `sample` input frames of `buf`; returns the frames ready for `get_buff_sample`.
     * Input beyond the free space of the input ring is refused and counted (`dropped_input_bytes`).
     */
    size_t do_process(const unsigned char* buf, size_t sample);

    /** Whole frames ready in the output ring. */
    size_t get_buff_sample_num() const;

    /** Takes up to `sample` frames into `buf`; returns the frames taken. */
    size_t get_buff_sample(unsigned char* buf, size_t sample);

    /** Input frames per converter block (0 before a successful initialize). */
    size_t get_block_sample() const { return ready ? src.in_block : 0; }

    /** Input bytes refused because the input ring was full. */
    uint64_t dropped_input_bytes() const { return in_buf.overflow_bytes; }

private:
    size_t frame_bytes() const { return ch * BYTES[type]; }

    size_t ch = 0;
    IntType type = NONE;
    bool ready = false;
    AUD_DSP_BUF in_buf{};
    AUD_DSP_BUF out_buf{};
    // Left uninitialised: the rings read only what they wrote, so pages a converter never reaches
    // stay out of resident memory, and building one does not first clear a megabyte.
    unsigned char in_store[kRingBytes];
    unsigned char out_store[kRingBytes];
    // Not cleared either: initialize sets all that a conversion reads, so a converter built under the
    // session lock takes no page faults over its 160 KiB of phase table and work areas while the
    // cycle waits for the lock.
    AUD_DSP_CONV src;
};

}  // namespace VTAudio
