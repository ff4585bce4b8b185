#pragma once

#include <rtp_ses_types.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <span>

/** Sound-quality type: 0, 1 and 2 are presets, 3 is custom (rate, codec and channels of the preferences). */
using QL_SQ_TYPE = std::int32_t;
inline constexpr QL_SQ_TYPE QL_SQ_TYPE_CUSTOM = 3;

/** Sample-rate class: 0 full, 1 half, 2 quarter rate of the 44.1 or 48 kHz family. */
using QL_SQ_RATE = std::int32_t;

/** Codec class, numbered like `RTP_SES_CODEC`. */
using QL_SQ_CODEC = std::int32_t;

/** (rate class, codec class, channel count), compared member by member in this order. */
struct QL_SQ_TUPLE {
    QL_SQ_RATE rate_class = 0;
    QL_SQ_CODEC codec_class = 0;
    std::int32_t channels = 0;

    auto operator<=>(const QL_SQ_TUPLE&) const = default;
};

/** One entry of a quality list: the value it stands for and the text id the user interface shows. */
struct QLSoundQualityRow {
    std::int32_t value;
    std::int32_t text_id;
};

/** One entry of the codec list: the session codec, its codec class and the text id. */
struct QLSoundQualityCodecRow {
    RTP_SES_CODEC session_codec;
    QL_SQ_CODEC codec_class;
    std::int32_t text_id;
};

/** A member's format after one compression step. */
struct QLCompressedFormat {
    RTP_AUD_FMT format;
    RTP_SES_CODEC codec;
};

/**
 * The sound-quality vocabulary and its conversions to the formats and codecs the session engine sends.
 * Pure functions over constant tables; any thread.
 *
 * Rates "follow the family" of the audio driver's selected rate: a multiple of 11025 Hz is the 44.1 kHz
 * family (44100, 22050, 11025 Hz), anything else the 48 kHz family (48000, 24000, 12000 Hz).
 */
class QLSoundQuality final {
public:
    QLSoundQuality() = delete;

    /** The display tables of the four quality lists, in list order. */
    static std::span<const QLSoundQualityRow> typeRows();
    static std::span<const QLSoundQualityRow> rateRows();
    static std::span<const QLSoundQualityCodecRow> codecRows();
    static std::span<const QLSoundQualityRow> channelRows();

    /** The parameters of preset `type`; none for the custom type or an unknown one. */
    static std::optional<QL_SQ_TUPLE> presetParams(QL_SQ_TYPE type);

    /** The type a combination is shown as (the channel count, 1 or 2, does not matter); 3 outside the
     *  table. */
    static QL_SQ_TYPE typeFromParams(const QL_SQ_TUPLE& params);

    /** The preset whose parameters are exactly `params`, else 3. */
    static QL_SQ_TYPE typeFromParamsStrictly(const QL_SQ_TUPLE& params);

    /** The session codec of a codec class; a class without a list row takes the codec class of type 0. */
    static RTP_SES_CODEC sessionCodecFromCodecClass(QL_SQ_CODEC codec_class);

    /** The rate in Hz of `rate_class` in the family of `selected_rate_hz`; 0 for an unknown class. */
    static std::uint32_t freqFromRateClass(QL_SQ_RATE rate_class, std::uint32_t selected_rate_hz);

    /** The rate class of a rate: 11025/12000 → 2, 22050/24000 → 1, 44100/48000 → 0, any other → 1. */
    static QL_SQ_RATE rateClassFromFreq(std::uint32_t rate_hz);

    /** List rows of a value; none when the table has no row for it. Codec 1 (in either form) has no row of
     *  its own and takes the row of codec 4. */
    static std::optional<int> typeRow(QL_SQ_TYPE type);
    static std::optional<int> rateRow(QL_SQ_RATE rate_class);
    static std::optional<int> codecRowOfClass(QL_SQ_CODEC codec_class);
    static std::optional<int> codecRowOfSessionCodec(RTP_SES_CODEC codec);
    static std::optional<int> channelRow(std::int32_t channels);

    /**
     * One compression step of a member that sends `format` with `codec`: the codec steps 0 → 2 → 3 → 4;
     * once it is at 4 (or 1) the rate steps full → half → quarter of the family of `selected_rate_hz`,
     * keeping channels and bits. None when the member is at its lowest step.
     */
    static std::optional<QLCompressedFormat> compressedStep(const RTP_AUD_FMT& format, RTP_SES_CODEC codec,
                                                            std::uint32_t selected_rate_hz);
};
