#include "rtp_aud_codec.h"
#include "rtp_aud_codec_internal.h"

#include <algorithm>

uint32_t rtp_aud_linear_change_byteorder(RTP_AUD_CODEC_IO* io, uint32_t bits) {
    if (!rtp_aud_codec_io_usable(io) || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    const uint32_t width = bits / 8;
    const uint32_t samples = std::min(io->in_len, io->out_cap) / width;
    for (uint32_t s = 0; s < samples; ++s) {
        const uint8_t* from = io->in + s * width;
        std::reverse_copy(from, from + width, io->out + s * width);
    }
    io->consumed = samples * width;
    io->produced = samples * width;
    return RTP_AUD_CODEC_OK;
}
