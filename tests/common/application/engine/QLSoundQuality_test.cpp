/*
 * Checks the sound quality functions and the join request built from them by comparing fixed
 * inputs with expected results. A quality is a tuple of rate class, codec class and channel count;
 * the tests cover its presets, its classification, its mapping to a session codec and a sample
 * rate, and its rows in the selection lists. The step-down tests feed each result back in as the
 * next input, and the last test follows a tuple through to the finished request. There is no
 * fixture and no shared state, so the tests can run in any order.
 */
#include <QLJoinRequest.h>
#include <QLSoundQuality.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

TEST(QLSoundQuality, PresetsAndCustomType) {
    EXPECT_EQ(QLSoundQuality::presetParams(0), (QL_SQ_TUPLE{0, 3, 1}));
    EXPECT_EQ(QLSoundQuality::presetParams(1), (QL_SQ_TUPLE{0, 0, 2}));
    EXPECT_EQ(QLSoundQuality::presetParams(2), (QL_SQ_TUPLE{2, 4, 1}));
    EXPECT_EQ(QLSoundQuality::presetParams(QL_SQ_TYPE_CUSTOM), std::nullopt);
    EXPECT_EQ(QLSoundQuality::presetParams(-1), std::nullopt);
}

// One tuple with the type expected from each classifier. Lenient accepts near matches, while
// strict gives 0, 1 or 2 only for the exact preset tuples and 3 otherwise: {2, 4, 2} is type 2
// leniently but 3 strictly, because preset 2 has one channel.
struct ClassificationCase {
    QL_SQ_TUPLE params;
    QL_SQ_TYPE lenient;
    QL_SQ_TYPE strict;
};

TEST(QLSoundQuality, ClassificationLenientAndStrict) {
    const std::vector<ClassificationCase> cases = {
        {{1, 0, 1}, 0, 3},  // half rate linear is shown as type 0, but is no preset
        {{0, 0, 3}, 3, 3},  // three channels are outside the table
        {{0, 0, 1}, 1, 3},  // the strict form wants the preset's channels too
        {{0, 0, 2}, 1, 1}, {{0, 3, 1}, 0, 0}, {{2, 4, 1}, 2, 2}, {{2, 4, 2}, 2, 3},  {{1, 1, 2}, 2, 3},
        {{0, 1, 1}, 0, 3}, {{3, 0, 1}, 3, 3}, {{0, 5, 1}, 3, 3}, {{-1, 0, 1}, 3, 3}, {{0, -1, 1}, 3, 3},
    };
    for (const auto& c : cases) {
        // Names the tuple in the failure message, since both expectations share one line for the
        // whole table.
        SCOPED_TRACE(testing::Message() << "(" << c.params.rate_class << "," << c.params.codec_class << ","
                                        << c.params.channels << ")");
        EXPECT_EQ(QLSoundQuality::typeFromParams(c.params), c.lenient);
        EXPECT_EQ(QLSoundQuality::typeFromParamsStrictly(c.params), c.strict);
    }
}

TEST(QLSoundQuality, SessionCodecOfEveryCodecClass) {
    // Class 1 has no row of its own and falls back to type 0's codec class, 3.
    const std::vector<std::pair<QL_SQ_CODEC, RTP_SES_CODEC>> cases = {
        {0, RTP_SES_CODEC_LINEAR16}, {1, RTP_SES_CODEC_ICF_LOW3}, {2, RTP_SES_CODEC_ICF},
        {3, RTP_SES_CODEC_ICF_LOW3}, {4, RTP_SES_CODEC_ULAW_ICF}, {9, RTP_SES_CODEC_ICF_LOW3},
    };
    for (const auto& [codec_class, codec] : cases) {
        EXPECT_EQ(QLSoundQuality::sessionCodecFromCodecClass(codec_class), codec) << codec_class;
    }
}

// The rate class divides the base rate of the driver's family, not the selected rate itself. Class
// 1 at 96000 therefore gives 24000, a half of 48000, and at 88200 gives 22050. An unknown class
// such as 3 or -1 gives 0.
TEST(QLSoundQuality, RatesFollowTheDriversFamily) {
    struct Case {
        QL_SQ_RATE rate_class;
        std::uint32_t selected;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {0, 48000, 48000}, {1, 48000, 24000}, {2, 48000, 12000}, {1, 96000, 24000}, {0, 44100, 44100},
        {1, 44100, 22050}, {2, 44100, 11025}, {1, 88200, 22050}, {3, 48000, 0},     {-1, 44100, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QLSoundQuality::freqFromRateClass(c.rate_class, c.selected), c.expected)
            << c.rate_class << " at " << c.selected;
    }
    // The way back needs no driver rate, as both families share the classes. A rate outside the
    // table falls back to class 1, so even 96000 gives 1 and not 0.
    const std::vector<std::pair<std::uint32_t, QL_SQ_RATE>> back = {
        {11025, 2}, {12000, 2}, {22050, 1}, {24000, 1}, {44100, 0},
        {48000, 0}, {32000, 1}, {0, 1},     {96000, 1},
    };
    for (const auto& [hz, rate_class] : back) {
        EXPECT_EQ(QLSoundQuality::rateClassFromFreq(hz), rate_class) << hz;
    }
}

TEST(QLSoundQuality, ListRowsAndTheirTextIds) {
    std::vector<std::int32_t> ids;
    for (const auto& row : QLSoundQuality::typeRows())
        ids.push_back(row.text_id);
    for (const auto& row : QLSoundQuality::rateRows())
        ids.push_back(row.text_id);
    for (const auto& row : QLSoundQuality::codecRows())
        ids.push_back(row.text_id);
    for (const auto& row : QLSoundQuality::channelRows())
        ids.push_back(row.text_id);
    // The ids skip 10, so a row's text id cannot be worked out from its position; adding or moving
    // a row changes this list.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15}));

    EXPECT_EQ(QLSoundQuality::typeRow(3), 3);
    EXPECT_EQ(QLSoundQuality::typeRow(4), std::nullopt);
    EXPECT_EQ(QLSoundQuality::rateRow(2), 2);
    EXPECT_EQ(QLSoundQuality::rateRow(3), std::nullopt);
    // Mu-law shows on the row of codec 4 in both forms.
    EXPECT_EQ(QLSoundQuality::codecRowOfClass(1), 3);
    EXPECT_EQ(QLSoundQuality::codecRowOfSessionCodec(RTP_SES_CODEC_G711_ULAW), 3);
    EXPECT_EQ(QLSoundQuality::codecRowOfSessionCodec(RTP_SES_CODEC_ICF), 1);
    EXPECT_EQ(QLSoundQuality::codecRowOfClass(7), std::nullopt);
    // Rows count from 0 and channels from 1, so one channel is row 0 and a count of 0 has no row.
    EXPECT_EQ(QLSoundQuality::channelRow(1), 0);
    EXPECT_EQ(QLSoundQuality::channelRow(2), 1);
    EXPECT_EQ(QLSoundQuality::channelRow(0), std::nullopt);
}

// Applies compression steps until none is left; gives (codec, rate) after each step.
std::vector<std::pair<RTP_SES_CODEC, std::uint32_t>> stepsDown(RTP_AUD_FMT format, RTP_SES_CODEC codec,
                                                               std::uint32_t selected) {
    std::vector<std::pair<RTP_SES_CODEC, std::uint32_t>> steps;
    // The bound ends the loop even if a step were always offered; the overlong list then fails the
    // comparison instead of hanging the test.
    for (int guard = 0; guard < 20; ++guard) {
        // The selected rate stays the same in every round while the format's rate falls, so each
        // step is judged against the driver's rate and not against the last result.
        const auto next = QLSoundQuality::compressedStep(format, codec, selected);
        if (!next) {
            break;
        }
        EXPECT_EQ(next->format.channels, format.channels);
        EXPECT_EQ(next->format.bits, format.bits);
        format = next->format;
        codec = next->codec;
        steps.emplace_back(codec, format.rate);
    }
    return steps;
}

TEST(QLSoundQuality, StepDownFromLinearAt48k) {
    // The codec is stepped down first at the full rate; only when it has reached ULAW_ICF does the
    // rate halve, from 48000 to 24000 to 12000, where no further step is offered.
    const auto steps = stepsDown({48000, 2, 16}, RTP_SES_CODEC_LINEAR16, 48000);
    const std::vector<std::pair<RTP_SES_CODEC, std::uint32_t>> expected = {
        {RTP_SES_CODEC_ICF, 48000},      {RTP_SES_CODEC_ICF_LOW3, 48000}, {RTP_SES_CODEC_ULAW_ICF, 48000},
        {RTP_SES_CODEC_ULAW_ICF, 24000}, {RTP_SES_CODEC_ULAW_ICF, 12000},
    };
    EXPECT_EQ(steps, expected);
}

TEST(QLSoundQuality, StepDownOfMuLawStepsTheRateOnly) {
    const auto steps = stepsDown({44100, 1, 16}, RTP_SES_CODEC_G711_ULAW, 44100);
    const std::vector<std::pair<RTP_SES_CODEC, std::uint32_t>> expected = {
        {RTP_SES_CODEC_G711_ULAW, 22050},
        {RTP_SES_CODEC_G711_ULAW, 11025},
    };
    EXPECT_EQ(steps, expected);
    // A codec value outside the known steps gives an empty result at once, even though the rate
    // could still be lowered.
    EXPECT_FALSE(QLSoundQuality::compressedStep({48000, 2, 16}, static_cast<RTP_SES_CODEC>(9), 48000));
}

TEST(QLJoinRequest, DscpFromTheDeployment) {
    // Only -1 is replaced by the default 56; a configured 0 is a real value and is kept.
    EXPECT_EQ(QLJoinRequest::dscpFromConfigured(-1), 56);
    EXPECT_EQ(QLJoinRequest::dscpFromConfigured(46), 46);
    EXPECT_EQ(QLJoinRequest::dscpFromConfigured(0), 0);
}

TEST(QLJoinRequest, FormatFromQualityAndDriverRate) {
    const QL_SQ_TUPLE quarter_mu_icf{2, 4, 1};
    // Rate class 2 at 48000 gives 12000, and codec class 4 gives ULAW_ICF. The configured -1
    // becomes DSCP 56.
    const auto at48 =
        QLJoinRequest::build(RTP_SES_JOIN_TIME_LIMITED, "room-1", "secret", quarter_mu_icf, 48000, -1);
    EXPECT_EQ(at48.room_id, "room-1");
    EXPECT_EQ(at48.password, "secret");
    EXPECT_EQ(at48.dscp, 56);
    EXPECT_EQ(at48.own_fmt.rate, 12000U);
    EXPECT_EQ(at48.own_fmt.channels, 1);
    EXPECT_EQ(at48.own_fmt.bits, 16);
    EXPECT_EQ(at48.own_codec, RTP_SES_CODEC_ULAW_ICF);
    EXPECT_EQ(at48.mode, RTP_SES_JOIN_TIME_LIMITED);
    EXPECT_EQ(at48.join_id, 0);
    EXPECT_TRUE(at48.optional_text.empty());

    // The same rate class in the other family: 44100 / 4 = 11025. An explicit 46 passes through
    // unchanged.
    const auto at44 = QLJoinRequest::build(RTP_SES_JOIN_MEMBER, "r", "", {2, 0, 2}, 44100, 46);
    EXPECT_EQ(at44.own_fmt.rate, 11025U);
    EXPECT_EQ(at44.own_fmt.channels, 2);
    EXPECT_EQ(at44.own_codec, RTP_SES_CODEC_LINEAR16);
    EXPECT_EQ(at44.dscp, 46);
}

}  // namespace
