/*
 * Translates between sound quality types, their rate class, codec class and channel parameters,
 * list rows, and the session's codec and sample rate. Constant tables hold all the data, and the
 * functions keep no state, so a result depends only on the arguments. compressedStep builds on the
 * rate conversions to find the next lower-bandwidth format, one step per call.
 */
#include "QLSoundQuality.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::array<QLSoundQualityRow, 4> kTypeRows{{{0, 2}, {1, 3}, {2, 4}, {3, 5}}};
constexpr std::array<QLSoundQualityRow, 3> kRateRows{{{0, 6}, {1, 7}, {2, 8}}};
// Codec class 1 has no row of its own, so each lookup by class has to deal with it:
// sessionCodecFromCodecClass falls back to class 3, while codecRowOfClass uses the ULAW_ICF row.
constexpr std::array<QLSoundQualityCodecRow, 4> kCodecRows{{
    {RTP_SES_CODEC_LINEAR16, 0, 9},
    {RTP_SES_CODEC_ICF, 2, 11},
    {RTP_SES_CODEC_ICF_LOW3, 3, 12},
    {RTP_SES_CODEC_ULAW_ICF, 4, 13},
}};
constexpr std::array<QLSoundQualityRow, 2> kChannelRows{{{1, 14}, {2, 15}}};

// Preset type → (rate class, codec class, channels).
constexpr std::array<QL_SQ_TUPLE, 3> kPresets{{{0, 3, 1}, {0, 0, 2}, {2, 4, 1}}};

// Shown type by rate class (rows) and codec class (columns 0 to 4).
constexpr std::array<std::array<QL_SQ_TYPE, 5>, 3> kClassification{{
    {1, 0, 1, 0, 0},
    {0, 2, 0, 2, 2},
    {2, 2, 2, 2, 2},
}};

// The next codec of one compression step, by session codec; 1 and 4 have no further step.
constexpr std::array<RTP_SES_CODEC, 5> kNextCodec{RTP_SES_CODEC_ICF, RTP_SES_CODEC_G711_ULAW,
                                                  RTP_SES_CODEC_ICF_LOW3, RTP_SES_CODEC_ULAW_ICF,
                                                  RTP_SES_CODEC_ULAW_ICF};
// Class 2 maps to itself, which is how compressedStep ends up with an unchanged rate and stops.
constexpr std::array<QL_SQ_RATE, 3> kNextRateClass{1, 2, 2};

constexpr std::array<std::uint32_t, 3> kRates44k{44100, 22050, 11025};
constexpr std::array<std::uint32_t, 3> kRates48k{48000, 24000, 12000};

// The codec class of type 0 stands in for a class that the codec list lacks.
constexpr QL_SQ_CODEC kFallbackCodecClass = 3;

// Returns the position of the first match, which is the list row number. Callers name Row
// explicitly because it cannot be deduced from a std::array argument.
template <typename Row, typename Match>
std::optional<int> findRow(std::span<const Row> rows, Match match) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (match(rows[i])) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

bool inRange(std::int32_t value, std::size_t count) {
    return value >= 0 && static_cast<std::size_t>(value) < count;
}

}  // namespace

std::span<const QLSoundQualityRow> QLSoundQuality::typeRows() {
    return kTypeRows;
}
std::span<const QLSoundQualityRow> QLSoundQuality::rateRows() {
    return kRateRows;
}
std::span<const QLSoundQualityCodecRow> QLSoundQuality::codecRows() {
    return kCodecRows;
}
std::span<const QLSoundQualityRow> QLSoundQuality::channelRows() {
    return kChannelRows;
}

// Type 3 has a list row but no preset, so it yields nullopt.
std::optional<QL_SQ_TUPLE> QLSoundQuality::presetParams(QL_SQ_TYPE type) {
    if (!inRange(type, kPresets.size())) {
        return std::nullopt;
    }
    return kPresets[static_cast<std::size_t>(type)];
}

// Channels are only checked for being 1 or 2 and do not affect the type otherwise. Thus {0, 3, 2}
// gives type 0 here, although the preset of type 0 has one channel and typeFromParamsStrictly
// reports that tuple as custom.
QL_SQ_TYPE QLSoundQuality::typeFromParams(const QL_SQ_TUPLE& params) {
    if (params.channels != 1 && params.channels != 2) {
        return QL_SQ_TYPE_CUSTOM;
    }
    if (!inRange(params.rate_class, kClassification.size()) || !inRange(params.codec_class, 5)) {
        return QL_SQ_TYPE_CUSTOM;
    }
    return kClassification[static_cast<std::size_t>(params.rate_class)]
                          [static_cast<std::size_t>(params.codec_class)];
}

QL_SQ_TYPE QLSoundQuality::typeFromParamsStrictly(const QL_SQ_TUPLE& params) {
    for (std::size_t type = 0; type < kPresets.size(); ++type) {
        if (kPresets[type] == params) {
            return static_cast<QL_SQ_TYPE>(type);
        }
    }
    return QL_SQ_TYPE_CUSTOM;
}

RTP_SES_CODEC QLSoundQuality::sessionCodecFromCodecClass(QL_SQ_CODEC codec_class) {
    const auto rowOfClass = [](QL_SQ_CODEC wanted) {
        return findRow<QLSoundQualityCodecRow>(
            kCodecRows, [wanted](const QLSoundQualityCodecRow& r) { return r.codec_class == wanted; });
    };
    auto row = rowOfClass(codec_class);
    if (!row) {
        // The dereference below relies on this second lookup succeeding, so the row of
        // kFallbackCodecClass must stay in kCodecRows.
        row = rowOfClass(kFallbackCodecClass);
    }
    return kCodecRows[static_cast<std::size_t>(*row)].session_codec;
}

std::uint32_t QLSoundQuality::freqFromRateClass(QL_SQ_RATE rate_class, std::uint32_t selected_rate_hz) {
    if (!inRange(rate_class, kRates48k.size())) {
        return 0;
    }
    // Multiples of 11025 select the 44.1 kHz family: 22050 leaves no remainder, while 48000 leaves
    // 3900. A selected rate of 0 has to be excluded explicitly, as its remainder is also 0, and so
    // takes the 48 kHz family.
    const bool family44k = selected_rate_hz != 0 && selected_rate_hz % 11025 == 0;
    const auto& rates = family44k ? kRates44k : kRates48k;
    return rates[static_cast<std::size_t>(rate_class)];
}

QL_SQ_RATE QLSoundQuality::rateClassFromFreq(std::uint32_t rate_hz) {
    switch (rate_hz) {
        case 11025:
        case 12000:
            return 2;
        case 44100:
        case 48000:
            return 0;
        default:
            // Class 1 covers 22050 and 24000 and also every unlisted rate, so 32000 is treated as
            // the middle class.
            return 1;
    }
}

std::optional<int> QLSoundQuality::typeRow(QL_SQ_TYPE type) {
    return findRow<QLSoundQualityRow>(kTypeRows,
                                      [type](const QLSoundQualityRow& r) { return r.value == type; });
}

std::optional<int> QLSoundQuality::rateRow(QL_SQ_RATE rate_class) {
    return findRow<QLSoundQualityRow>(
        kRateRows, [rate_class](const QLSoundQualityRow& r) { return r.value == rate_class; });
}

std::optional<int> QLSoundQuality::codecRowOfClass(QL_SQ_CODEC codec_class) {
    // G711_ULAW is not listed separately; its class shows the ULAW_ICF row instead of none.
    const QL_SQ_CODEC wanted = codec_class == QL_SQ_CODEC{RTP_SES_CODEC_G711_ULAW}
                                   ? QL_SQ_CODEC{RTP_SES_CODEC_ULAW_ICF}
                                   : codec_class;
    return findRow<QLSoundQualityCodecRow>(
        kCodecRows, [wanted](const QLSoundQualityCodecRow& r) { return r.codec_class == wanted; });
}

std::optional<int> QLSoundQuality::codecRowOfSessionCodec(RTP_SES_CODEC codec) {
    const RTP_SES_CODEC wanted = codec == RTP_SES_CODEC_G711_ULAW ? RTP_SES_CODEC_ULAW_ICF : codec;
    return findRow<QLSoundQualityCodecRow>(
        kCodecRows, [wanted](const QLSoundQualityCodecRow& r) { return r.session_codec == wanted; });
}

std::optional<int> QLSoundQuality::channelRow(std::int32_t channels) {
    return findRow<QLSoundQualityRow>(kChannelRows,
                                      [channels](const QLSoundQualityRow& r) { return r.value == channels; });
}

// Lowers the codec first and touches the rate only when the codec has no further step. With 48000
// selected, ICF_LOW3 at 48000 becomes ULAW_ICF at 48000, then the rate drops to 24000, then to
// 12000, and the next call returns nullopt.
std::optional<QLCompressedFormat> QLSoundQuality::compressedStep(const RTP_AUD_FMT& format,
                                                                 RTP_SES_CODEC codec,
                                                                 std::uint32_t selected_rate_hz) {
    // This check has to precede the kNextCodec lookup, which indexes by the raw codec value.
    if (!inRange(static_cast<std::int32_t>(codec), kNextCodec.size())) {
        return std::nullopt;
    }
    QLCompressedFormat next{format, kNextCodec[codec]};
    // A codec that is its own successor marks the end of the codec chain.
    if (next.codec == codec) {
        const QL_SQ_RATE rate_class =
            kNextRateClass[static_cast<std::size_t>(rateClassFromFreq(format.rate))];
        const std::uint32_t rate = freqFromRateClass(rate_class, selected_rate_hz);
        if (rate == format.rate) {
            return std::nullopt;
        }
        next.format.rate = rate;
    }
    return next;
}
