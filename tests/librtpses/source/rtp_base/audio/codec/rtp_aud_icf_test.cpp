/*
 * Exercises the ICF encoder and decoder through round trips, exact packet sizes and hand-worked
 * bytes. A packet holds, per channel, runs of four-value groups, each run led by a byte with a
 * 2-bit width code and a 6-bit group count, and a zero byte parts the channels. The packet carries
 * no sample format, so both directions read it from one shared context, which must not change
 * between encoding and decoding. Most tests go through a fixture that presets the result fields
 * and puts guard bytes behind the output. The last test calls the pack and unpack tables directly.
 */
#include "rtp_aud_codec.h"
#include "rtp_aud_icf_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Shared by all the refusals tested here: a null io, a null context, a null output and a format
// out of range.
constexpr uint32_t kCodecError = 0xFAAA0001u;

// Outcome of one coder call. After a failed call bytes is empty, so check result before reading
// anything into an empty packet.
struct Coded {
    uint32_t result;
    uint32_t consumed;
    std::vector<uint8_t> bytes;
};

class IcfTest : public ::testing::Test {
protected:
    // The context is value-initialised anew for each test, so the running ratio starts at 0, which
    // the exact ratio checks rely on.
    void SetUp() override {
        ctx_ = std::make_unique<RTP_AUD_ICF_CTX>();
        set_format(2, 1, 0);
    }

    // Leaves the running ratio alone; a test that switches format and then checks the ratio has to
    // reset it itself.
    void set_format(uint8_t bytes, uint8_t channels, uint8_t shift) {
        ctx_->bytes = bytes;
        ctx_->channels = channels;
        ctx_->shift = shift;
    }

    // Calls one coder on the shared context. Both counters start at 0xDEAD, so a coder that
    // forgets to set one shows up as a wrong count instead of a plausible zero.
    Coded run(RTP_AUD_CODEC_FUNC func, const uint8_t* in, uint32_t in_len, uint32_t out_cap) {
        std::vector<uint8_t> out(out_cap + 16, 0xEE);  // guard bytes after the capacity
        RTP_AUD_CODEC_IO io{ctx_.get(), in, in_len, 0xDEAD, out.data(), out_cap, 0xDEAD};
        const uint32_t result = func(&io);
        // Must run before the resize below, which would cut the guard bytes off.
        for (size_t i = out_cap; i < out.size(); ++i) {
            EXPECT_EQ(out[i], 0xEE) << "write past out_cap at " << i;
        }
        out.resize(result == 0 ? io.produced : 0);
        return {result, io.consumed, out};
    }

    // Passes the samples as raw bytes in host order and counts two bytes each, so it suits 16-bit
    // formats; the one-byte tests call run() themselves.
    Coded encode(const std::vector<int16_t>& pcm, uint32_t out_cap = 20000) {
        return run(rtp_aud_icf_encode, reinterpret_cast<const uint8_t*>(pcm.data()),
                   static_cast<uint32_t>(pcm.size() * 2), out_cap);
    }

    // A failed decode is reported but does not stop the test; the caller then gets an empty
    // vector.
    std::vector<int16_t> decode(const std::vector<uint8_t>& packet, uint32_t* consumed = nullptr,
                                uint32_t out_cap = 20000) {
        const Coded coded =
            run(rtp_aud_icf_decode, packet.data(), static_cast<uint32_t>(packet.size()), out_cap);
        EXPECT_EQ(coded.result, 0u);
        if (consumed != nullptr) {
            *consumed = coded.consumed;
        }
        std::vector<int16_t> pcm(coded.bytes.size() / 2);
        std::memcpy(pcm.data(), coded.bytes.data(), pcm.size() * 2);
        return pcm;
    }

    std::unique_ptr<RTP_AUD_ICF_CTX> ctx_;
};

/** Mono samples whose coded values (first sample, then previous minus current) are `values`. */
std::vector<int16_t> samples_from_values(const std::vector<int32_t>& values) {
    // Undoes the encoder's differencing: since value = previous - current, current = previous -
    // value. {8, -8, 0, 0} gives the samples 8, 16, 16, 16. The unsigned arithmetic wraps modulo
    // 65536, so {-32768, 32767, 0, 0} gives -32768, 1, 1, 1 without signed overflow.
    std::vector<int16_t> samples(values.size());
    uint16_t sample = 0;
    for (size_t k = 0; k < values.size(); ++k) {
        sample = (k == 0) ? static_cast<uint16_t>(values[0])
                          : static_cast<uint16_t>(sample - static_cast<uint16_t>(values[k]));
        samples[k] = static_cast<int16_t>(sample);
    }
    return samples;
}

/** Run headers of one channel's runs starting at `at`: (width code, groups) pairs. */
std::vector<std::pair<uint32_t, uint32_t>> run_headers(const std::vector<uint8_t>& packet, size_t at = 0) {
    std::vector<std::pair<uint32_t, uint32_t>> headers;
    // A zero byte would be a run of no groups, so it can serve as the separator. Zeros inside the
    // packed data do no harm, because the walk jumps from header to header: 0x7F means code 1 and
    // 63 groups, a step of 1 + 63 * 4 = 253 bytes.
    while (at < packet.size() && packet[at] != 0) {
        const uint32_t code = packet[at] >> 6;
        const uint32_t groups = packet[at] & 0x3F;
        headers.emplace_back(code, groups);
        at += 1 + groups * rtp_aud_icf_group_bytes(code);
    }
    return headers;
}

// Draws from -amplitude to amplitude - 1, so 32768 covers exactly the int16_t range and 128 the
// int8_t range. The distribution's output may differ between standard libraries, so tests should
// not hard-code the samples a seed yields.
std::vector<int16_t> random_pcm(size_t count, int amplitude, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> dist(-amplitude, amplitude - 1);
    std::vector<int16_t> pcm(count);
    for (auto& s : pcm) {
        s = static_cast<int16_t>(dist(rng));
    }
    return pcm;
}

TEST_F(IcfTest, MonoSilenceIsOneRunOfFourBitGroups) {
    const std::vector<int16_t> silence(128, 0);
    const Coded coded = encode(silence);
    ASSERT_EQ(coded.result, 0u);
    EXPECT_EQ(coded.consumed, 256u);
    // 128 samples make 32 groups of 2 bytes, plus one header. Mono has no separator.
    ASSERT_EQ(coded.bytes.size(), 65u);
    EXPECT_EQ(coded.bytes[0], 32u);  // width code 0, 32 groups
    for (size_t i = 1; i < coded.bytes.size(); ++i) {
        EXPECT_EQ(coded.bytes[i], 0u);
    }
    // The weight is a float widened to double; a plain 0.01 differs in the low bits and would fail
    // this exact comparison.
    EXPECT_EQ(ctx_->ratio, static_cast<double>(0.01f) * (65.0 / 256.0));
    EXPECT_EQ(decode(coded.bytes), silence);
}

// One group and the code it must get; code n means 4 * (n + 1) bits per value, hence 2 * (n + 1)
// bytes per group.
struct WidthCase {
    const char* name;
    std::vector<int32_t> values;  // one group
    uint32_t width_code;
};

class IcfWidthTest : public IcfTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(IcfWidthTest, GroupTakesTheSmallestWidthThatHoldsItsValues) {
    const WidthCase& c = GetParam();
    const std::vector<int16_t> pcm = samples_from_values(c.values);
    const Coded coded = encode(pcm);
    ASSERT_EQ(coded.result, 0u);
    // A lone group gives one header and its data: for code 2 that is 7 bytes, starting with 0x81.
    ASSERT_EQ(coded.bytes.size(), 1u + rtp_aud_icf_group_bytes(c.width_code));
    EXPECT_EQ(coded.bytes[0], (c.width_code << 6) | 1u);
    EXPECT_EQ(decode(coded.bytes), pcm);
}

// The cases sit on the edges of the signed ranges, which reach one further below zero than above:
// -8 fits 4 bits but 8 needs 8, and 2047 fits 12 bits but 2048 needs 16.
INSTANTIATE_TEST_SUITE_P(Widths, IcfWidthTest,
                         ::testing::Values(WidthCase{"plus8_minus8", {8, -8, 0, 0}, 1},
                                           WidthCase{"minus8_plus7", {-8, 7, 0, 0}, 0},
                                           WidthCase{"byte_range", {127, -128, 5, -9}, 1},
                                           WidthCase{"just_over_byte", {0, 128, 0, 0}, 2},
                                           WidthCase{"twelve_bit_range", {-2048, 2047, 0, 1}, 2},
                                           WidthCase{"just_over_twelve", {2048, 0, 0, 0}, 3},
                                           WidthCase{"below_twelve", {0, 0, -2049, 0}, 3},
                                           WidthCase{"full_scale", {-32768, 32767, 0, 0}, 3}),
                         [](const ::testing::TestParamInfo<WidthCase>& param_info) {
                             // gtest needs these names to be unique and free of spaces and dashes.
                             return std::string(param_info.param.name);
                         });

TEST_F(IcfTest, ThreeHundredGroupsOfOneWidthMakeRunsOf63AndTheRest) {
    std::vector<int32_t> values(1200);
    for (size_t k = 0; k < values.size(); ++k) {
        values[k] = (k % 2 == 0) ? 50 : -50;
    }
    const std::vector<int16_t> pcm = samples_from_values(values);
    const Coded coded = encode(pcm);
    ASSERT_EQ(coded.result, 0u);
    EXPECT_EQ(coded.consumed, 2400u);
    // The 6-bit count ends a run at 63 groups, so 300 = 4 * 63 + 48 takes five headers, and each
    // 8-bit group takes 4 bytes.
    EXPECT_EQ(coded.bytes.size(), 5u + 300u * 4u);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{1, 63}, {1, 63}, {1, 63}, {1, 63}, {1, 48}};
    EXPECT_EQ(run_headers(coded.bytes), expected);
    EXPECT_EQ(decode(coded.bytes), pcm);
}

TEST_F(IcfTest, FullScaleStepWrapsToMinusOneAndDecodesExactly) {
    // 32767 - (-32768) = 65535 is -1 in 16 bits. The decoder wraps the same way, so nothing is
    // lost. The second group's first difference is taken against the last sample of the first
    // group.
    const std::vector<int16_t> pcm = {32767, -32768, 32767, -32768, 32767, -32768, -32768, 32767};
    const Coded coded = encode(pcm);
    ASSERT_EQ(coded.result, 0u);
    ASSERT_EQ(run_headers(coded.bytes).size(), 2u);
    EXPECT_EQ(run_headers(coded.bytes)[0].first, 3u);  // the first sample itself needs 16 bits
    EXPECT_EQ(run_headers(coded.bytes)[1].first, 0u);  // after wrapping the differences are 1, -1, 0, 1
    EXPECT_EQ(decode(coded.bytes), pcm);
}

TEST_F(IcfTest, RandomPcmRoundTripsInEveryFormat) {
    struct Format {
        uint8_t bytes;
        uint8_t channels;
        int amplitude;
    };
    const Format formats[] = {{2, 1, 32768}, {2, 2, 32768}, {2, 1, 300}, {2, 2, 5}, {1, 1, 128}, {1, 2, 20}};
    uint32_t seed = 1234;
    for (const Format& f : formats) {
        // Built before seed++ below, so a failure prints the seed that was really used.
        SCOPED_TRACE(::testing::Message() << "bytes " << int(f.bytes) << " channels " << int(f.channels)
                                          << " amplitude " << f.amplitude << " seed " << seed);
        set_format(f.bytes, f.channels, 0);
        // A multiple of four, so no frame is left over and the whole input must be consumed.
        // Stereo at 16 bits throughout takes 2 * (5 + 256 * 8) + 1 = 4107 bytes, well within the
        // capacity of 20000.
        const uint32_t frames = 1024;
        std::vector<int16_t> pcm = random_pcm(frames * f.channels, f.amplitude, seed++);
        std::vector<uint8_t> in(frames * f.channels * f.bytes);
        if (f.bytes == 2) {
            std::memcpy(in.data(), pcm.data(), in.size());
        } else {
            for (size_t i = 0; i < in.size(); ++i) {
                in[i] = static_cast<uint8_t>(pcm[i]);
            }
        }
        const Coded coded = run(rtp_aud_icf_encode, in.data(), static_cast<uint32_t>(in.size()), 20000);
        ASSERT_EQ(coded.result, 0u);
        EXPECT_EQ(coded.consumed, in.size());
        const Coded back =
            run(rtp_aud_icf_decode, coded.bytes.data(), static_cast<uint32_t>(coded.bytes.size()), 20000);
        ASSERT_EQ(back.result, 0u);
        EXPECT_EQ(back.consumed, coded.bytes.size());
        EXPECT_EQ(back.bytes, in);
    }
}

TEST_F(IcfTest, ShiftDropsTheThreeLowBits) {
    set_format(2, 2, 3);
    const std::vector<int16_t> pcm = random_pcm(2 * 256, 32768, 77);
    const Coded coded = encode(pcm);
    ASSERT_EQ(coded.result, 0u);
    const std::vector<int16_t> back = decode(coded.bytes);
    ASSERT_EQ(back.size(), pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) {
        // Clearing the bits rounds towards minus infinity, for negative samples too: -1 comes back
        // as -8, not 0.
        ASSERT_EQ(back[i], static_cast<int16_t>(pcm[i] & ~7)) << "sample " << i;
    }
}

TEST_F(IcfTest, ShiftAboveEightCountsAsEight) {
    set_format(2, 1, 200);
    const std::vector<int16_t> pcm = {0x1234, -0x1234, 0x7FFF, 0x00FF};
    const std::vector<int16_t> back = decode(encode(pcm).bytes);
    // With a shift of 8, -0x1234 becomes -0x13 rather than -0x12, because the shift rounds down,
    // and 0x00FF vanishes entirely.
    const std::vector<int16_t> expected = {0x1200, -0x1300, 0x7F00, 0x0000};
    EXPECT_EQ(back, expected);
}

TEST_F(IcfTest, StereoBelowFourFramesGivesOnlyTheSeparator) {
    set_format(2, 2, 0);
    const std::vector<int16_t> pcm = {1, 2, 3, 4, 5, 6};
    const double ratio_before = ctx_->ratio = 0.25;
    const Coded coded = encode(pcm);
    ASSERT_EQ(coded.result, 0u);
    // Success without progress: three frames do not fill a group, so the caller has to keep them
    // and offer them again with more.
    EXPECT_EQ(coded.consumed, 0u);
    EXPECT_EQ(coded.bytes, std::vector<uint8_t>{0});
    // Nothing consumed: the running ratio stays as it was rather than turning into NaN.
    EXPECT_EQ(ctx_->ratio, ratio_before);
}

TEST_F(IcfTest, RatioIsARunningAverageAndStaysFiniteAfterEmptyCalls) {
    const std::vector<int16_t> silence(128, 0);
    const std::vector<int16_t> nothing;
    double expected = 0.0;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(encode(silence).result, 0u);
        expected = static_cast<double>(0.99f) * expected + static_cast<double>(0.01f) * (65.0 / 256.0);
        // An empty call must not decay the average either, or the expected value would drift away
        // from the context's.
        ASSERT_EQ(encode(nothing).consumed, 0u);
        ASSERT_TRUE(std::isfinite(ctx_->ratio));
    }
    EXPECT_DOUBLE_EQ(ctx_->ratio, expected);

    // One-byte samples count double: the ratio is against 16-bit PCM.
    set_format(1, 1, 0);
    // The 16-bit calls above left their average here, and set_format does not clear it.
    ctx_->ratio = 0.0;
    const std::vector<uint8_t> bytes(128, 0);
    ASSERT_EQ(run(rtp_aud_icf_encode, bytes.data(), 128, 1000).bytes.size(), 65u);
    EXPECT_EQ(ctx_->ratio, static_cast<double>(0.01f) * (65.0 / 128.0 / 2.0));
}

TEST_F(IcfTest, StereoPacketCutAfterChannelZeroDecodesChannelOneAsSilence) {
    set_format(2, 2, 0);
    const std::vector<int16_t> pcm = random_pcm(2 * 64, 1000, 5);
    const Coded coded = encode(pcm);
    ASSERT_EQ(coded.result, 0u);
    // Walks channel 0's runs to find where they end. The cut below drops the separator as well, so
    // the decoder sees no trace of channel 1 yet must still write both channels.
    size_t channel0_end = 0;
    for (const auto& [code, groups] : run_headers(coded.bytes)) {
        channel0_end += 1 + groups * rtp_aud_icf_group_bytes(code);
    }
    ASSERT_EQ(coded.bytes.at(channel0_end), 0u);
    const std::vector<uint8_t> cut(coded.bytes.begin(),
                                   coded.bytes.begin() + static_cast<long>(channel0_end));
    uint32_t consumed = 0;
    const std::vector<int16_t> back = decode(cut, &consumed);
    EXPECT_EQ(consumed, cut.size());
    ASSERT_EQ(back.size(), pcm.size());
    for (size_t k = 0; k < 64; ++k) {
        EXPECT_EQ(back[2 * k], pcm[2 * k]);
        EXPECT_EQ(back[2 * k + 1], 0);
    }
}

TEST_F(IcfTest, RunClaimingMoreBytesThanRemainDropsThePacket) {
    const Coded coded = encode(random_pcm(64, 1000, 9));
    std::vector<uint8_t> cut = coded.bytes;
    cut.pop_back();
    const Coded back = run(rtp_aud_icf_decode, cut.data(), static_cast<uint32_t>(cut.size()), 1000);
    // Dropping a packet is not an error: the result is 0, the input counts as consumed so the
    // caller can move on, and runs before the broken one yield no samples either.
    EXPECT_EQ(back.result, 0u);
    EXPECT_EQ(back.consumed, cut.size());
    EXPECT_TRUE(back.bytes.empty());
}

TEST_F(IcfTest, DecoderStopsAtTheLastSeparatorAndCutsToTheOutputCapacity) {
    set_format(2, 2, 0);
    const std::vector<int16_t> pcm = random_pcm(2 * 32, 100, 11);
    Coded coded = encode(pcm);
    const size_t packet_size = coded.bytes.size();
    coded.bytes.push_back(0);     // a separator after the last channel ends the packet
    coded.bytes.push_back(0x41);  // not read
    uint32_t consumed = 0;
    // Room for ten stereo frames of 4 bytes, which ends inside the third group. The packet still
    // counts as consumed, so samples beyond the capacity are lost to the caller.
    const std::vector<int16_t> back = decode(coded.bytes, &consumed, 10 * 4);
    EXPECT_EQ(consumed, packet_size + 1);
    ASSERT_EQ(back.size(), 20u);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), pcm.begin()));
}

TEST_F(IcfTest, SmallOutputPacksWholeGroupsOfEveryChannel) {
    set_format(2, 2, 0);
    const std::vector<int16_t> pcm = random_pcm(2 * 400, 30000, 21);  // every group at 16 bits
    // This is 160 bytes. Nine groups per channel need 1 + 2 * (1 + 9 * 8) = 147 and ten need 163.
    // Both channels must stop at the same group, or the consumed count would not describe whole
    // frames.
    const uint32_t out_cap = 1 + 2 * (1 + 10 * 8) - 3;  // ten groups per channel do not quite fit
    const Coded coded = encode(pcm, out_cap);
    ASSERT_EQ(coded.result, 0u);
    EXPECT_EQ(coded.consumed, 9u * 4 * 2 * 2);
    EXPECT_EQ(coded.bytes.size(), 1u + 2 * (1 + 9 * 8));
    const std::vector<int16_t> back = decode(coded.bytes);
    ASSERT_EQ(back.size(), 9u * 4 * 2);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), pcm.begin()));
}

TEST_F(IcfTest, EncoderTakesAtMost4192FramesAndStopsWhenStagingIsFull) {
    // Alternating full-scale samples need 16 bits per value; 1048 groups of 8 bytes plus their run
    // headers exceed the 8384-byte staging area, so the encoder stops after 1045 groups.
    std::vector<int16_t> pcm(5000);
    // The step of 60000 wraps to -5536, which is still too large for 12 bits.
    for (size_t k = 0; k < pcm.size(); ++k) {
        pcm[k] = (k % 2 == 0) ? 30000 : -30000;
    }
    const Coded coded = encode(pcm, 20000);
    ASSERT_EQ(coded.result, 0u);
    // 1045 groups need 17 headers, so 1045 * 8 + 17 = 8377 bytes fit the staging area; one more
    // group would make 8385.
    EXPECT_EQ(coded.consumed, 1045u * 4 * 2);
    EXPECT_EQ(decode(coded.bytes), std::vector<int16_t>(pcm.begin(), pcm.begin() + 1045 * 4));

    // Constant samples pack into 4-bit groups after the first value, far from filling the staging
    // area, so here the frame limit of 4192 (1048 groups) is what stops the encoder.
    std::vector<int16_t> quiet(5000, 3);
    const Coded limited = encode(quiet, 20000);
    EXPECT_EQ(limited.consumed, 4192u * 2);
    EXPECT_EQ(decode(limited.bytes).size(), 4192u);
}

TEST_F(IcfTest, EightBitSamplesWrapAtEightBits) {
    set_format(1, 1, 0);
    const std::vector<uint8_t> in = {0x7F, 0x80, 0x7F, 0x80};  // 127, -128, 127, -128
    const Coded coded = run(rtp_aud_icf_encode, in.data(), 4, 100);
    ASSERT_EQ(coded.result, 0u);
    // 127 fits 8 bits; 127 - (-128) = 255 wraps to -1.
    ASSERT_EQ(coded.bytes.size(), 5u);
    // Code 1 with one group. Without the 8-bit wrap, 255 would need 12 bits and the packet would
    // be 7 bytes long.
    EXPECT_EQ(coded.bytes[0], 0x41u);
    EXPECT_EQ(coded.bytes[1], 0x7Fu);
    EXPECT_EQ(coded.bytes[2], 0xFFu);
    const Coded back = run(rtp_aud_icf_decode, coded.bytes.data(), 5, 100);
    EXPECT_EQ(back.bytes, in);
}

TEST_F(IcfTest, BadContextIsRefused) {
    const std::vector<uint8_t> in(64, 0);
    uint8_t out[64];
    RTP_AUD_CODEC_IO io{nullptr, in.data(), 64, 0, out, 64, 0};
    EXPECT_EQ(rtp_aud_icf_encode(&io), kCodecError);
    EXPECT_EQ(rtp_aud_icf_decode(&io), kCodecError);
    EXPECT_EQ(rtp_aud_icf_encode(nullptr), kCodecError);
    // From here the pointer is valid, so the refusals in the loop come from the format fields
    // alone.
    io.ctx = ctx_.get();
    for (auto [bytes, channels] : {std::pair{0, 1}, std::pair{3, 1}, std::pair{2, 0}, std::pair{2, 3}}) {
        set_format(static_cast<uint8_t>(bytes), static_cast<uint8_t>(channels), 0);
        EXPECT_EQ(rtp_aud_icf_encode(&io), kCodecError);
        EXPECT_EQ(rtp_aud_icf_decode(&io), kCodecError);
    }
    // Restores a good format so that the null output is the one fault left.
    set_format(2, 1, 0);
    io.out = nullptr;
    EXPECT_EQ(rtp_aud_icf_encode(&io), kCodecError);
    EXPECT_STREQ(rtp_aud_codec_ErrorName(kCodecError), "RTP_AUD_CODEC_ERR_CONTEXT");
    EXPECT_EQ(rtp_aud_icf_init(), 0u);
}

TEST(IcfPackTest, LayoutsOfEachWidth) {
    uint8_t out[8] = {};
    const int16_t four[4] = {-8, 7, 1, -1};
    // The first value goes into the high nibble: -8 is 0x8 and 7 is 0x7, giving 0x87.
    ASSERT_EQ(wx_funcs[0](out, 8, four, 4), 2u);
    EXPECT_EQ(out[0], 0x87u);
    EXPECT_EQ(out[1], 0x1Fu);

    const int16_t twelve[4] = {0x123, -0x544, -2048, 2047};  // -0x544 is 0xABC in 12 bits
    ASSERT_EQ(wx_funcs[2](out, 8, twelve, 4), 6u);
    // Twelve-bit values run on across byte borders, high bits first: 0x123 and 0xABC become 12 3A
    // BC.
    const uint8_t expected12[6] = {0x12, 0x3A, 0xBC, 0x80, 0x07, 0xFF};
    EXPECT_EQ(0, std::memcmp(out, expected12, 6));

    // Sixteen-bit values are stored high byte first, whatever the host order.
    const int16_t sixteen[4] = {0x1234, -2, 0, 0};
    ASSERT_EQ(wx_funcs[3](out, 8, sixteen, 4), 8u);
    EXPECT_EQ(out[0], 0x12u);
    EXPECT_EQ(out[1], 0x34u);
    EXPECT_EQ(out[2], 0xFFu);
    EXPECT_EQ(out[3], 0xFEu);

    for (uint32_t code = 0; code < 4; ++code) {
        // Largest value of the width: code 1 has 8 bits, so (1 << 7) - 1 = 127. Together with the
        // minimum and -1 this checks that unpacking extends the sign.
        const int32_t max = (1 << (4 * (code + 1) - 1)) - 1;
        const int16_t values[4] = {static_cast<int16_t>(max), static_cast<int16_t>(-max - 1), 0, -1};
        uint8_t packed[8] = {};
        ASSERT_EQ(wx_funcs[code](packed, 8, values, 4), rtp_aud_icf_group_bytes(code));
        int16_t back[4] = {};
        ASSERT_EQ(rd_funcs[code](back, 4, packed, 4), 4u);
        EXPECT_EQ(0, std::memcmp(back, values, sizeof back)) << "width code " << code;
        // The capacity is never exceeded.
        EXPECT_LE(wx_funcs[code](packed, 3, values, 4), 3u);
        // The reader's capacity counts values, while the writer's counts bytes.
        EXPECT_EQ(rd_funcs[code](back, 2, packed, 4), 2u);
    }
}

}  // namespace
