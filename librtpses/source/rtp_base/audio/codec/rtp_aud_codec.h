#pragma once

#include <cstdint>

/*
 * Payload codecs of the audio RTP session: ICF (lossless difference packing, optionally with the low bits
 * dropped), G.711 mu-law and A-law, mu-law followed by ICF, and the byte-order swap of linear PCM.
 *
 * Every codec function takes one RTP_AUD_CODEC_IO record, reads `in_len` bytes at `in`, writes at most
 * `out_cap` bytes at `out` and reports what it used in `consumed` and `produced`. The buffers belong to
 * the caller for the duration of the call only. The functions keep no state outside their context and
 * the G.711 tables, never allocate and never block: they may run on the audio device thread.
 */

/** Result codes (family 0xFAAA...., shared with the audio RTP session). */
#define RTP_AUD_CODEC_RESULTS(X)                \
    X(RTP_AUD_CODEC_OK, 0x00000000u, "success") \
    X(RTP_AUD_CODEC_ERR_CONTEXT, 0xFAAA0001u, "missing calling record, buffer or valid codec context")

enum : uint32_t {
#define RTP_AUD_CODEC_ENUM(name, value, text) name = value,
    RTP_AUD_CODEC_RESULTS(RTP_AUD_CODEC_ENUM)
#undef RTP_AUD_CODEC_ENUM
};

/** Name of a result code ("RTP_AUD_CODEC_OK", ...); "RTP_AUD_CODEC_UNKNOWN" for any other value. */
const char* rtp_aud_codec_ErrorName(uint32_t result);
/** Message text of a result code; "unknown result" for any other value. */
const char* rtp_aud_codec_ErrorText(uint32_t result);

/** The calling record of every codec function. */
struct RTP_AUD_CODEC_IO {
    void* ctx;          // RTP_AUD_ICF_CTX for the ICF codings; unused by G.711
    const uint8_t* in;  // input bytes, owned by the caller
    uint32_t in_len;    // input length in bytes
    uint32_t consumed;  // set by the call: input bytes used
    uint8_t* out;       // output bytes, owned by the caller
    uint32_t out_cap;   // output capacity in bytes
    uint32_t produced;  // set by the call: output bytes written
};

typedef uint32_t (*RTP_AUD_CODEC_FUNC)(RTP_AUD_CODEC_IO* io);

/** One coding as a pair of functions, decoder first. */
struct RTP_AUD_CODEC_FUNCS {
    RTP_AUD_CODEC_FUNC decode;
    RTP_AUD_CODEC_FUNC encode;
};

/** Frames one ICF call handles at most, per direction. */
inline constexpr uint32_t RTP_AUD_ICF_MAX_FRAMES = 4192;
/** Groups of four values in RTP_AUD_ICF_MAX_FRAMES. */
inline constexpr uint32_t RTP_AUD_ICF_MAX_GROUPS = RTP_AUD_ICF_MAX_FRAMES / 4;
/** Bytes of one channel's packed output that the encoder can stage. */
inline constexpr uint32_t RTP_AUD_ICF_STAGE_BYTES = RTP_AUD_ICF_MAX_FRAMES * 2;

/**
 * ICF context, one per member. The session fills the first three fields. The encoder (capture thread)
 * and the decoder (receiving thread) may use one context at the same time: their work areas are
 * disjoint, both only read the first three fields and only the encoder writes `ratio`.
 */
struct RTP_AUD_ICF_CTX {
    uint8_t shift;     // low bits dropped before coding; above 8 counts as 8
    uint8_t bytes;     // bytes per sample: 1 or 2
    uint8_t channels;  // 1 or 2
    double ratio;      // running compression ratio (output / input) kept by the encoder
    int16_t enc_stage[2][RTP_AUD_ICF_MAX_FRAMES];   // per channel: packed output before assembly
    int16_t enc_diff[2][RTP_AUD_ICF_MAX_FRAMES];    // per channel: first value, then the differences
    int16_t enc_peak[2][RTP_AUD_ICF_MAX_GROUPS];    // per group of four: the value of largest magnitude
    int16_t dec_values[2][RTP_AUD_ICF_MAX_FRAMES];  // per channel: unpacked values, then samples
};

/** ICF needs no global set-up. Always 0. */
uint32_t rtp_aud_icf_init();

/**
 * Packs up to 4192 frames of host-order 16-bit (or signed 8-bit) interleaved PCM. Frames are taken in
 * whole groups of four common to all channels; `consumed` says how many input bytes were packed, which
 * is fewer than `in_len` when the input is not a multiple of four frames, holds more than 4192 frames
 * or the output is too small. Updates `ctx->ratio` when something was packed.
 * @return 0, or RTP_AUD_CODEC_ERR_CONTEXT for a missing record, buffer or context, or a context whose
 *         channels or bytes is not 1 or 2 (nothing written then).
 */
uint32_t rtp_aud_icf_encode(RTP_AUD_CODEC_IO* io);

/**
 * Unpacks one ICF packet into interleaved PCM (host-order 16-bit shifted back by `shift`, or 8-bit).
 * A truncated packet decodes to nothing and counts as fully consumed; output that does not fit
 * `out_cap` is cut, the packet still counts as consumed.
 * @return 0, or RTP_AUD_CODEC_ERR_CONTEXT as for the encoder.
 */
uint32_t rtp_aud_icf_decode(RTP_AUD_CODEC_IO* io);

/** Fills the G.711 tables; call once before any G.711 coding runs (idempotent). Always 0. */
uint32_t rtp_aud_g711_init();

/**
 * G.711 coders: one code byte per host-order 16-bit sample and back. Whole samples only, as far as
 * input and output allow; `consumed`/`produced` say how far. `ctx` is not used.
 * @return 0, or RTP_AUD_CODEC_ERR_CONTEXT for a missing record or buffer.
 */
uint32_t rtp_aud_g711_ulaw_encode(RTP_AUD_CODEC_IO* io);
uint32_t rtp_aud_g711_ulaw_decode(RTP_AUD_CODEC_IO* io);
uint32_t rtp_aud_g711_alaw_encode(RTP_AUD_CODEC_IO* io);
uint32_t rtp_aud_g711_alaw_decode(RTP_AUD_CODEC_IO* io);

/**
 * Mu-law followed by ICF (context with `bytes` 1). The encoder takes at most 1000 samples per call;
 * `consumed` is the PCM byte count that was actually packed. The decoder unpacks at most 1200 codes
 * (and at most half of `out_cap`) and expands them; `consumed` is the payload byte count.
 * @return 0, or RTP_AUD_CODEC_ERR_CONTEXT for a missing record, buffer or context, or a context
 *         whose `bytes` is not 1.
 */
uint32_t rtp_aud_ulaw_icf_encode(RTP_AUD_CODEC_IO* io);
uint32_t rtp_aud_ulaw_icf_decode(RTP_AUD_CODEC_IO* io);

/**
 * Linear PCM between host order and network (big-endian) order, both directions being the same swap:
 * 8-bit samples are copied, 16-, 24- and 32-bit samples have their bytes reversed. Converts whole
 * samples up to the smaller of `in_len` and `out_cap`; `consumed` = `produced` = bytes converted.
 * The session wraps it with its own sample width as its linear codec.
 * @return 0, or RTP_AUD_CODEC_ERR_CONTEXT for another width or a missing record or buffer.
 */
uint32_t rtp_aud_linear_change_byteorder(RTP_AUD_CODEC_IO* io, uint32_t bits);

/** The codings as function pairs (decoder, encoder). No coding number selects the A-law pair. */
extern const RTP_AUD_CODEC_FUNCS rtp_aud_g711_ulaw_funcs;
extern const RTP_AUD_CODEC_FUNCS rtp_aud_g711_alaw_funcs;
extern const RTP_AUD_CODEC_FUNCS rtp_aud_icf_funcs;
extern const RTP_AUD_CODEC_FUNCS rtp_aud_ulaw_icf_funcs;
