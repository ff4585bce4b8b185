#include "wave_image.h"

#include <rtp_ses_alarm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using veltrano_test::WaveImage;

/* Parses a heap copy of exactly the image's size, so any read past its end is caught by the sanitizer. */
int parse(const std::vector<unsigned char>& image, RTP_SES_ALARM_WAVE* out, uint16_t channels = 2,
          uint16_t bits = 16) {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[image.size() == 0 ? 1 : image.size()]);
    if (!image.empty()) {
        std::memcpy(copy.get(), image.data(), image.size());
    }
    return rtp_ses_alarm_parse_wave(copy.get(), image.size(), channels, bits, out);
}

TEST(RtpSesMediaAlarmWaveTest, FindsDataInEitherOrderAndSkipsOtherChunks) {
    RTP_SES_ALARM_WAVE wave{};
    const auto plain = WaveImage().fmt().data(100).bytes();
    ASSERT_EQ(parse(plain, &wave), RTP_SES_ALARM_OK);
    EXPECT_EQ(wave.data_offset, 12u + 24u + 8u);
    EXPECT_EQ(wave.data_bytes, 400u);
    EXPECT_EQ(wave.rate, 44100u);

    const auto data_first = WaveImage().chunk("LIST", {1, 2, 3, 4}).data(10).fmt(2, 48000).bytes();
    ASSERT_EQ(parse(data_first, &wave), RTP_SES_ALARM_OK);
    EXPECT_EQ(wave.data_offset, 12u + 12u + 8u);
    EXPECT_EQ(wave.data_bytes, 40u);
    EXPECT_EQ(wave.rate, 48000u);

    // The walk stops once both chunks were seen: what follows is never looked at.
    auto trailing = WaveImage().fmt().data(4).raw({'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF}).bytes();
    EXPECT_EQ(parse(trailing, &wave), RTP_SES_ALARM_OK);
}

struct CraftedCase {
    const char* name;
    std::vector<unsigned char> image;
    int expected;
};

std::vector<unsigned char> with_bytes(std::vector<unsigned char> image, size_t at,
                                      std::vector<unsigned char> bytes) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    return image;
}

std::vector<CraftedCase> crafted_cases() {
    const auto good = WaveImage().fmt().data(8).bytes();
    std::vector<CraftedCase> cases = {
        {"empty", {}, RTP_SES_ALARM_ERR_HEADER},
        {"shorter than the RIFF header", {'R', 'I', 'F', 'F', 4, 0, 0}, RTP_SES_ALARM_ERR_HEADER},
        {"RIFF size one too large", WaveImage().fmt().data(8).bytes(static_cast<int64_t>(good.size() - 7)),
         RTP_SES_ALARM_ERR_HEADER},
        {"RIFF size 0xFFFFFFFF", WaveImage().fmt().data(8).bytes(0xFFFFFFFF), RTP_SES_ALARM_ERR_HEADER},
        {"not WAVE", with_bytes(good, 8, {'A', 'V', 'I', ' '}), RTP_SES_ALARM_ERR_HEADER},
        {"header only, under 21 bytes", WaveImage().raw({0, 0, 0, 0, 0}).bytes(), RTP_SES_ALARM_ERR_HEADER},
        {"mono on a stereo device", WaveImage().fmt(1).data(8, 100, 2).bytes(), RTP_SES_ALARM_ERR_FORMAT},
        {"24-bit on a 16-bit device", WaveImage().fmt(2, 44100, 24).data(6).bytes(),
         RTP_SES_ALARM_ERR_FORMAT},
        {"float format", WaveImage().fmt(2, 44100, 16, 3).data(8).bytes(), RTP_SES_ALARM_ERR_FORMAT},
        {"rate 32000", WaveImage().fmt(2, 32000).data(8).bytes(), RTP_SES_ALARM_ERR_FORMAT},
        {"block align wrong", with_bytes(good, 12 + 8 + 12, {3, 0}), RTP_SES_ALARM_ERR_FORMAT},
        {"byte rate wrong", with_bytes(good, 12 + 8 + 8, {0, 0, 0, 0}), RTP_SES_ALARM_ERR_FORMAT},
        {"fmt of 18 bytes", WaveImage().chunk("fmt ", std::vector<unsigned char>(18, 0)).data(8).bytes(),
         RTP_SES_ALARM_ERR_FORMAT},
        {"second fmt before data", WaveImage().fmt().fmt().data(8).bytes(), RTP_SES_ALARM_ERR_DUPLICATE},
        {"second data before fmt", WaveImage().data(8).data(8).fmt().bytes(), RTP_SES_ALARM_ERR_DUPLICATE},
        {"data of a partial frame", WaveImage().fmt().chunk("data", {1, 2, 3, 4, 5, 6}).bytes(),
         RTP_SES_ALARM_ERR_DATA_LENGTH},
        // A pad byte after an odd chunk is not skipped: the next header is read one byte early.
        {"odd chunk with pad byte, then more chunks",
         WaveImage().chunk("LIST", {1, 2, 3}).raw({0}).fmt().data(8).bytes(), RTP_SES_ALARM_ERR_TRUNCATED},
        {"chunk length 0xFFFFFFFF", WaveImage().chunk("junk", {1, 2, 3, 4}, 0xFFFFFFFF).fmt().data(8).bytes(),
         RTP_SES_ALARM_ERR_TRUNCATED},
        {"data length past the end", WaveImage().fmt().chunk("data", {1, 2, 3, 4}, 8).bytes(),
         RTP_SES_ALARM_ERR_TRUNCATED},
        {"fmt last, no data", WaveImage().chunk("junk", {}).fmt().bytes(), RTP_SES_ALARM_ERR_MISSING},
        {"fmt then a partial chunk header", WaveImage().fmt().raw({'d', 'a', 't'}).bytes(),
         RTP_SES_ALARM_ERR_TRUNCATED},
        {"data only", WaveImage().data(8).bytes(), RTP_SES_ALARM_ERR_MISSING},
        {"zero-length chunks only", WaveImage().chunk("a   ", {}).chunk("b   ", {}).chunk("c   ", {}).bytes(),
         RTP_SES_ALARM_ERR_MISSING},
    };
    return cases;
}

TEST(RtpSesMediaAlarmWaveTest, CraftedImagesAreRefusedWithoutReadingOutside) {
    for (const CraftedCase& c : crafted_cases()) {
        RTP_SES_ALARM_WAVE wave{};
        wave.rate = 77;
        EXPECT_EQ(parse(c.image, &wave), c.expected)
            << c.name << ": " << rtp_ses_alarm_ErrorName(parse(c.image, &wave));
        EXPECT_EQ(wave.rate, 77u) << c.name << ": the result is written only on success";
    }
}

TEST(RtpSesMediaAlarmWaveTest, RandomlyDamagedImagesEndInsideTheImage) {
    const uint32_t seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto base = WaveImage().chunk("LIST", {1, 2, 3, 4, 5, 6}).fmt().chunk("junk", {9}).data(16).bytes();
    for (int round = 0; round < 3000; ++round) {
        std::vector<unsigned char> image = base;
        const int edits = 1 + static_cast<int>(rng() % 6);
        for (int e = 0; e < edits; ++e) {
            image[rng() % image.size()] = static_cast<unsigned char>(rng());
        }
        image.resize(rng() % (image.size() + 1));
        RTP_SES_ALARM_WAVE wave{};
        const int result = parse(image, &wave);
        if (result == RTP_SES_ALARM_OK) {
            EXPECT_LE(wave.data_offset + wave.data_bytes, image.size());
            EXPECT_EQ(wave.data_bytes % 4, 0u);
        }
    }
}

TEST(RtpSesMediaAlarmWaveTest, BadArgumentsAndNames) {
    const auto good = WaveImage().fmt().data(8).bytes();
    RTP_SES_ALARM_WAVE wave{};
    EXPECT_EQ(rtp_ses_alarm_parse_wave(nullptr, good.size(), 2, 16, &wave), RTP_SES_ALARM_ERR_PARAM);
    EXPECT_EQ(rtp_ses_alarm_parse_wave(good.data(), good.size(), 2, 16, nullptr), RTP_SES_ALARM_ERR_PARAM);
    EXPECT_EQ(rtp_ses_alarm_parse_wave(good.data(), good.size(), 2, 12, &wave), RTP_SES_ALARM_ERR_PARAM);
    EXPECT_STREQ(rtp_ses_alarm_ErrorName(RTP_SES_ALARM_ERR_DUPLICATE), "RTP_SES_ALARM_ERR_DUPLICATE");
    EXPECT_STREQ(rtp_ses_alarm_ErrorName(42), "RTP_SES_ALARM_UNKNOWN");
    EXPECT_STREQ(rtp_ses_alarm_ErrorText(RTP_SES_ALARM_OK), "success");
}

}  // namespace
