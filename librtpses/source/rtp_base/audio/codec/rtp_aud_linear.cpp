#include "rtp_aud_codec.h"
#include "rtp_aud_codec_internal.h"
#include "vt_audio_simd.h"

#include <algorithm>
#include <cstring>

namespace {

// Reverses the bytes of each `Word`-sized sample; unaligned buffers are read and written through
// memcpy, which the compiler turns into plain loads and stores.
template <typename Word, typename Swap>
void swap_each(const uint8_t* in, uint8_t* out, uint32_t samples, Swap swap) {
    for (uint32_t s = 0; s < samples; ++s) {
        Word w;
        std::memcpy(&w, in + s * sizeof(Word), sizeof(Word));
        w = swap(w);
        std::memcpy(out + s * sizeof(Word), &w, sizeof(Word));
    }
}

}  // namespace

uint32_t rtp_aud_linear_change_byteorder(RTP_AUD_CODEC_IO* io, uint32_t bits) {
    if (!rtp_aud_codec_io_usable(io) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    const uint32_t width = bits / 8;
    const uint32_t samples = std::min(io->in_len, io->out_cap) / width;
    switch (width) {
        case 2:
            VTAudio::Simd::swap_bytes16(io->in, io->out, samples);
            break;
        case 4:
            swap_each<uint32_t>(io->in, io->out, samples, [](uint32_t w) { return __builtin_bswap32(w); });
            break;
        default:
            for (uint32_t s = 0; s < samples; ++s) {
                const uint8_t* from = io->in + s * width;
                std::reverse_copy(from, from + width, io->out + s * width);
            }
    }
    io->consumed = samples * width;
    io->produced = samples * width;
    return RTP_AUD_CODEC_OK;
}
