// Received audio payloads of every codec, decoded block by block into the adaptive receive buffer the
// way the audio session's receive path feeds it (concealment history and normal path, with the gap
// since the previous packet), with the player reading between packets.
//
// Input: byte 0 picks the codec (bits 0-2), the channels (bit 3), concealment (bit 4) and drift
// adjustment (bit 5); byte 1 the ICF shift. Then packets, each a signed gap byte (frames) and a
// payload, separated by 0xFF 0xFE.
#include "fuzz_split.h"
#include "rtp_aud_buf.h"
#include "rtp_aud_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kReadFrames = 128;

struct Codec {
    RTP_AUD_CODEC_FUNC decode;
    uint8_t icf_bytes;  // 0: no ICF context
};

uint32_t linearDecode(RTP_AUD_CODEC_IO* io) {
    return rtp_aud_linear_change_byteorder(io, 16);
}

const Codec kCodecs[] = {
    {linearDecode, 0},       {rtp_aud_g711_ulaw_decode, 0}, {rtp_aud_g711_alaw_decode, 0},
    {rtp_aud_icf_decode, 2}, {rtp_aud_icf_decode, 1},       {rtp_aud_ulaw_icf_decode, 1},
};

// One packet as the session's receive path takes it: decode a block, feed both paths, repeat.
void feed(uint32_t buffer, const Codec& codec, RTP_AUD_ICF_CTX* ctx, uint32_t channels,
          const std::vector<uint8_t>& payload, int32_t gap) {
    const uint32_t frame_bytes = channels * 2;
    static int16_t decoded[8192];
    uint32_t at = 0;
    while (at < payload.size()) {
        RTP_AUD_CODEC_IO io{ctx,
                            payload.data() + at,
                            static_cast<uint32_t>(payload.size() - at),
                            0,
                            reinterpret_cast<uint8_t*>(decoded),
                            sizeof decoded,
                            0};
        if (codec.decode(&io) != 0 || io.produced == 0 || io.consumed == 0) {
            break;
        }
        if (io.consumed > payload.size() - at || io.produced > sizeof decoded) {
            std::abort();
        }
        at += io.consumed;
        const uint32_t frames = io.produced / frame_bytes;
        const uint32_t bytes = frames * frame_bytes;
        uint32_t mode = 0;
        if (rtp_aud_buf_getstate(buffer, &mode) != 0) {
            break;
        }
        rtp_aud_buf_add_L16(buffer, decoded, bytes, gap * static_cast<int32_t>(frame_bytes), 1);
        rtp_aud_buf_add_L16(buffer, decoded, bytes, gap * static_cast<int32_t>(frame_bytes), 0);
        gap = gap > 0 ? 0 : std::min(0, gap + static_cast<int32_t>(frames));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = rtp_aud_buf_init() == 0 && rtp_aud_g711_init() == 0 && rtp_aud_icf_init() == 0;
    if (!ready || size < 2 || size > 16384) {
        return 0;
    }
    const Codec& codec = kCodecs[(data[0] & 7) % std::size(kCodecs)];
    const uint8_t channels = (data[0] & 8) != 0 ? 2 : 1;
    auto ctx = std::make_unique<RTP_AUD_ICF_CTX>();
    ctx->shift = data[1];
    ctx->bytes = codec.icf_bytes;
    ctx->channels = channels;

    const RTP_AUD_BUF_PRM prm{200,
                              kRate,
                              channels,
                              16,
                              static_cast<uint8_t>((data[0] >> 5) & 1),
                              static_cast<uint8_t>((data[0] >> 4) & 1)};
    const uint32_t buffer = rtp_aud_buf_create(&prm);
    if (buffer >= RTP_AUD_BUF_COUNT) {
        std::abort();
    }
    rtp_aud_buf_setdelay(buffer, 20);
    rtp_aud_buf_setinterval(buffer, 3);
    std::vector<int16_t> out(kReadFrames * channels);
    std::vector<double> mixed(kReadFrames * channels);
    for (const std::vector<uint8_t>& packet : veltrano_fuzz::splitParts(data + 2, size - 2, 64)) {
        if (packet.empty()) {
            continue;
        }
        const int32_t gap = static_cast<int8_t>(packet[0]);
        feed(buffer, codec, codec.icf_bytes != 0 ? ctx.get() : nullptr, channels,
             std::vector<uint8_t>(packet.begin() + 1, packet.end()), gap);
        uint32_t mode = 0;
        rtp_aud_buf_getstate(buffer, &mode);
        // Both readers: the device's 16-bit one and the mixer's in doubles.
        if (packet.size() % 2 == 0) {
            rtp_aud_buf_get_L16(buffer, out.data(), static_cast<uint32_t>(out.size() * sizeof(int16_t)));
        } else {
            rtp_aud_buf_get_interleaved(buffer, mixed.data(), channels, kReadFrames);
        }
    }
    uint32_t added = 0;
    uint32_t got = 0;
    rtp_aud_buf_getintpolcnt(buffer, &added, &got);
    rtp_aud_buf_delete(buffer);
    return 0;
}
