#include "rtp_aud_codec.h"
#include "rtp_aud_codec_internal.h"

#include <algorithm>

namespace {

constexpr uint32_t kMaxEncodeSamples = 1000;
constexpr uint32_t kMaxDecodeCodes = 1200;

bool usable_context(const RTP_AUD_CODEC_IO* io) {
    return rtp_aud_codec_io_usable(io) && io->ctx != nullptr &&
           static_cast<const RTP_AUD_ICF_CTX*>(io->ctx)->bytes == 1;
}

}  // namespace

uint32_t rtp_aud_ulaw_icf_encode(RTP_AUD_CODEC_IO* io) {
    if (!usable_context(io)) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    uint8_t codes[kMaxEncodeSamples];
    RTP_AUD_CODEC_IO law{nullptr, io->in, io->in_len, 0, codes, kMaxEncodeSamples, 0};
    uint32_t result = rtp_aud_g711_ulaw_encode(&law);
    if (result != RTP_AUD_CODEC_OK) {
        return result;
    }
    RTP_AUD_CODEC_IO icf{io->ctx, codes, law.produced, 0, io->out, io->out_cap, 0};
    result = rtp_aud_icf_encode(&icf);
    if (result != RTP_AUD_CODEC_OK) {
        return result;
    }
    // Report only the samples ICF actually packed (one code per sample), so that the caller keeps the
    // rest for the next packet instead of losing it.
    io->consumed = 2 * icf.consumed;
    io->produced = icf.produced;
    return RTP_AUD_CODEC_OK;
}

uint32_t rtp_aud_ulaw_icf_decode(RTP_AUD_CODEC_IO* io) {
    if (!usable_context(io)) {
        return RTP_AUD_CODEC_ERR_CONTEXT;
    }
    uint8_t codes[kMaxDecodeCodes];
    RTP_AUD_CODEC_IO icf{io->ctx, io->in, io->in_len, 0, codes, std::min(io->out_cap / 2, kMaxDecodeCodes),
                         0};
    const uint32_t result = rtp_aud_icf_decode(&icf);
    if (result != RTP_AUD_CODEC_OK) {
        return result;
    }
    RTP_AUD_CODEC_IO law{nullptr, codes, icf.produced, 0, io->out, io->out_cap, 0};
    rtp_aud_g711_ulaw_decode(&law);
    io->consumed = icf.consumed;
    io->produced = law.produced;
    return RTP_AUD_CODEC_OK;
}

const RTP_AUD_CODEC_FUNCS rtp_aud_ulaw_icf_funcs = {rtp_aud_ulaw_icf_decode, rtp_aud_ulaw_icf_encode};
