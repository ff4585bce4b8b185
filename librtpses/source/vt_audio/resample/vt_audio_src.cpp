/*
 * Feeds interleaved integer PCM into one ring buffer, converts its rate into a second ring and
 * lets the caller drain that one. initialize has to succeed first; until it does, do_process and
 * the two reading methods return 0.
 */
#include "vt_audio_src.h"

#include <algorithm>

namespace VTAudio {

bool VTAudioSRC::initialize(unsigned int in_rate, unsigned int out_rate, IntType sample_type,
                            size_t channels) {
    // Cleared first, so that a failed second initialisation leaves the object refusing work
    // instead of running on its earlier set-up.
    ready = false;
    if (sample_type != INT16 && sample_type != INT24 && sample_type != INT32) {
        return false;
    }
    ch = channels;
    type = sample_type;
    const auto bits = static_cast<unsigned int>(BITS[type]);
    // Clamped before the cast, since a 64-bit count such as 0x100000002 would otherwise be cut
    // down to 2 and pass for stereo.
    const auto chs = static_cast<unsigned int>(std::min<size_t>(channels, 0xFFFFFFFFu));
    aud_dsp_InitDSPBuf(&in_buf, in_store, kRingBytes);
    aud_dsp_InitDSPBuf(&out_buf, out_store, kRingBytes);
    aud_dsp_SetBufConfig(&in_buf, in_rate, bits, chs);
    aud_dsp_SetBufConfig(&out_buf, out_rate, bits, chs);
    ready = aud_dsp_src_Init(&src, &in_buf, &out_buf) == 0;
    return ready;
}

size_t VTAudioSRC::do_process(const unsigned char* buf, size_t sample) {
    if (!ready) {
        return 0;
    }
    const size_t bytes = std::min<size_t>(sample * frame_bytes(), 0xFFFFFFFFu);
    aud_dsp_StoreDSPBuf(&in_buf, buf, static_cast<unsigned int>(bytes));
    src.process(&src, &in_buf, &out_buf);
    return get_buff_sample_num();
}

size_t VTAudioSRC::get_buff_sample_num() const {
    if (!ready) {
        return 0;
    }
    return aud_dsp_GetDataSize(&out_buf) / frame_bytes();
}

size_t VTAudioSRC::get_buff_sample(unsigned char* buf, size_t sample) {
    if (!ready) {
        return 0;
    }
    // Whole frames only, so the ring never starts the next call in the middle of a frame.
    const size_t frames = std::min(sample, get_buff_sample_num());
    const size_t bytes = aud_dsp_ReadDSPBuf(buf, &out_buf, static_cast<unsigned int>(frames * frame_bytes()));
    return bytes / frame_bytes();
}

}  // namespace VTAudio
