#include "rtp_aud_codec.h"
#include "rtp_aud_g711_internal.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class G711Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(rtp_aud_g711_init(), 0u); }
};

/** A temporary directory removed at the end of the test. */
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "rtp_aud_g711_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void write_file(const fs::path& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/** Debian's own interpreter when present (a version manager's shim on PATH is slow to start). */
std::string python() {
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

std::vector<int16_t> all_samples() {
    std::vector<int16_t> samples(65536);
    for (int32_t i = 0; i < 65536; ++i) {
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(i - 32768);
    }
    return samples;
}

std::vector<uint8_t> encode_all(RTP_AUD_CODEC_FUNC encode, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> codes(samples.size());
    RTP_AUD_CODEC_IO io{nullptr,
                        reinterpret_cast<const uint8_t*>(samples.data()),
                        static_cast<uint32_t>(samples.size() * 2),
                        0,
                        codes.data(),
                        static_cast<uint32_t>(codes.size()),
                        0};
    EXPECT_EQ(encode(&io), 0u);
    EXPECT_EQ(io.produced, samples.size());
    return codes;
}

TEST_F(G711Test, TablesAreIndexedByTheTopBitsOfTheSample) {
    for (int32_t i = 0; i < 65536; ++i) {
        const auto sample = static_cast<int16_t>(i - 32768);
        const auto bits = static_cast<uint16_t>(sample);
        ASSERT_EQ(encode_table_ulaw[bits >> 2], rtp_aud_g711_ulaw_compress(sample)) << sample;
        ASSERT_EQ(encode_table_alaw[bits >> 3], rtp_aud_g711_alaw_compress(sample)) << sample;
    }
    // Reference points of G.711: zero, the one's-complement negative zero, full scale both ways.
    EXPECT_EQ(encode_table_ulaw[0], 0xFFu);
    EXPECT_EQ(encode_table_ulaw[0xFFFF >> 2], 0x7Fu);  // -1
    EXPECT_EQ(encode_table_ulaw[0x7FFF >> 2], 0x80u);
    EXPECT_EQ(encode_table_ulaw[0x8000 >> 2], 0x00u);
    EXPECT_EQ(encode_table_alaw[0], 0xD5u);
    EXPECT_EQ(encode_table_alaw[0xFFFF >> 3], 0x55u);
    EXPECT_EQ(encode_table_alaw[0x7FFF >> 3], 0xAAu);
    EXPECT_EQ(encode_table_alaw[0x8000 >> 3], 0x2Au);
    EXPECT_EQ(decode_table_ulaw[0xFF], 0);
    EXPECT_EQ(decode_table_ulaw[0x80], 32124);
    EXPECT_EQ(decode_table_ulaw[0x00], -32124);
    EXPECT_EQ(decode_table_alaw[0xD5], 8);
    EXPECT_EQ(decode_table_alaw[0x55], -8);
    EXPECT_EQ(decode_table_alaw[0xAA], 32256);
    // Expansion then compression gives the code back (for mu-law except the negative zero 0x7F,
    // whose level 0 compresses to the positive zero 0xFF).
    for (uint32_t code = 0; code < 256; ++code) {
        const uint8_t expected = (code == 0x7F) ? 0xFF : static_cast<uint8_t>(code);
        EXPECT_EQ(rtp_aud_g711_ulaw_compress(decode_table_ulaw[code]), expected) << code;
        EXPECT_EQ(rtp_aud_g711_alaw_compress(decode_table_alaw[code]), code) << code;
    }
}

TEST_F(G711Test, CodersTakeWholeSamplesAsFarAsBothBuffersAllow) {
    const int16_t pcm[4] = {0, -1, 32767, -32768};
    uint8_t codes[8] = {};
    RTP_AUD_CODEC_IO io{nullptr, reinterpret_cast<const uint8_t*>(pcm), 7, 0, codes, 8, 0};
    ASSERT_EQ(rtp_aud_g711_ulaw_encode(&io), 0u);
    EXPECT_EQ(io.consumed, 6u);  // the odd byte is not a sample
    EXPECT_EQ(io.produced, 3u);
    EXPECT_EQ(codes[0], 0xFFu);
    EXPECT_EQ(codes[1], 0x7Fu);
    EXPECT_EQ(codes[2], 0x80u);

    io.in_len = 8;
    io.out_cap = 2;
    ASSERT_EQ(rtp_aud_g711_alaw_encode(&io), 0u);
    EXPECT_EQ(io.consumed, 4u);
    EXPECT_EQ(io.produced, 2u);

    const uint8_t law[3] = {0x80, 0x00, 0xFF};
    int16_t back[4] = {1, 1, 1, 1};
    RTP_AUD_CODEC_IO dec{nullptr, law, 3, 0, reinterpret_cast<uint8_t*>(back), 5, 0};
    ASSERT_EQ(rtp_aud_g711_ulaw_decode(&dec), 0u);
    EXPECT_EQ(dec.consumed, 2u);  // five output bytes hold two samples
    EXPECT_EQ(dec.produced, 4u);
    EXPECT_EQ(back[0], 32124);
    EXPECT_EQ(back[1], -32124);
    EXPECT_EQ(back[2], 1);

    EXPECT_EQ(rtp_aud_g711_ulaw_encode(nullptr), 0xFAAA0001u);
    dec.out = nullptr;
    EXPECT_EQ(rtp_aud_g711_alaw_decode(&dec), 0xFAAA0001u);
    EXPECT_EQ(rtp_aud_g711_ulaw_funcs.decode, &rtp_aud_g711_ulaw_decode);
    EXPECT_EQ(rtp_aud_g711_alaw_funcs.encode, &rtp_aud_g711_alaw_encode);
}

// Python's audioop implements the Sun reference coder. For A-law it agrees with G.191 on every input.
// For mu-law Sun negates a negative sample (-(x >> 2)) where G.191 takes the one's complement
// ((~x) >> 2, one 14-bit unit less), so our code for a negative x below -4 is audioop's code for x + 4,
// and -4..-1 give the negative zero 0x7F. The two differ, by one code step, only on the 4 inputs just
// below each of the 127 decision levels between the negative codes: 508 inputs, -4..-1 (0x7F against
// audioop's 0x7E) among them.
TEST_F(G711Test, EncodersAgreeWithAudioopOverAllSixteenBitInputs) {
    if (!run_quietly(python() + " -W ignore -c 'import audioop'")) {
        GTEST_SKIP() << "python3 with the audioop module is not available";
    }
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::vector<int16_t> samples = all_samples();
    write_file(dir.path() / "in.raw", samples.data(), samples.size() * 2);
    const std::string script =
        "import audioop,sys; d=open(sys.argv[1],'rb').read(); "
        "open(sys.argv[2],'wb').write(audioop.lin2ulaw(d,2)); "
        "open(sys.argv[3],'wb').write(audioop.lin2alaw(d,2))";
    ASSERT_TRUE(run_quietly(python() + " -W ignore -c \"" + script + "\" '" +
                            (dir.path() / "in.raw").string() + "' '" + (dir.path() / "ulaw.raw").string() +
                            "' '" + (dir.path() / "alaw.raw").string() + "'"));
    const std::vector<uint8_t> ref_ulaw = read_file(dir.path() / "ulaw.raw");
    const std::vector<uint8_t> ref_alaw = read_file(dir.path() / "alaw.raw");
    ASSERT_EQ(ref_ulaw.size(), 65536u);
    ASSERT_EQ(ref_alaw.size(), 65536u);

    EXPECT_EQ(encode_all(rtp_aud_g711_alaw_encode, samples), ref_alaw);

    const std::vector<uint8_t> ulaw = encode_all(rtp_aud_g711_ulaw_encode, samples);
    uint32_t differing = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const int32_t x = samples[i];
        if (ulaw[i] != ref_ulaw[i]) {
            ++differing;
            ASSERT_LT(x, 0);
            ASSERT_EQ(std::abs(int(ulaw[i]) - int(ref_ulaw[i])), 1) << x;
        }
        if (x >= 0) {
            ASSERT_EQ(ulaw[i], ref_ulaw[i]) << x;
        } else if (x < -4) {
            ASSERT_EQ(ulaw[i], ref_ulaw[i + 4]) << x;
        } else {
            ASSERT_EQ(ulaw[i], 0x7Fu) << x;
        }
    }
    EXPECT_EQ(differing, 508u);
}

// sox expands with the Sun reference decoder, which yields the same step mid-points as G.191.
TEST_F(G711Test, DecodeTablesAgreeWithSox) {
    if (!run_quietly("sox --version")) {
        GTEST_SKIP() << "sox is not installed";
    }
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::array<uint8_t, 256> codes{};
    for (uint32_t i = 0; i < 256; ++i) {
        codes[i] = static_cast<uint8_t>(i);
    }
    write_file(dir.path() / "codes.raw", codes.data(), codes.size());
    for (const auto& [encoding, table] :
         {std::pair{"mu-law", decode_table_ulaw}, std::pair{"a-law", decode_table_alaw}}) {
        const fs::path out = dir.path() / (std::string(encoding) + ".raw");
        ASSERT_TRUE(run_quietly("sox -t raw -r 8000 -e " + std::string(encoding) + " -b 8 -c 1 '" +
                                (dir.path() / "codes.raw").string() + "' -t raw -e signed -b 16 -L '" +
                                out.string() + "'"));
        const std::vector<uint8_t> pcm = read_file(out);
        ASSERT_EQ(pcm.size(), 512u);
        for (uint32_t code = 0; code < 256; ++code) {
            const auto expected = static_cast<int16_t>(pcm[2 * code] | (pcm[2 * code + 1] << 8));
            EXPECT_EQ(table[code], expected) << encoding << " code " << code;
        }
    }
}

TEST_F(G711Test, MuLawIcfCarriesOneCodePerSample) {
    auto ctx = std::make_unique<RTP_AUD_ICF_CTX>();
    ctx->bytes = 1;
    ctx->channels = 2;
    std::vector<int16_t> pcm(2 * 130);
    for (size_t i = 0; i < pcm.size(); ++i) {
        pcm[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    }
    uint8_t packet[1200];
    RTP_AUD_CODEC_IO enc{ctx.get(),
                         reinterpret_cast<const uint8_t*>(pcm.data()),
                         static_cast<uint32_t>(pcm.size() * 2),
                         0,
                         packet,
                         sizeof packet,
                         0};
    ASSERT_EQ(rtp_aud_ulaw_icf_encode(&enc), 0u);
    // 130 frames: ICF packs whole groups of four frames, and only what it packed counts as consumed,
    // so the caller keeps the last two frames for the next packet.
    EXPECT_EQ(enc.consumed, 128u * 2 * 2);
    EXPECT_EQ(enc.in_len, pcm.size() * 2);

    std::vector<int16_t> back(2 * 128);
    RTP_AUD_CODEC_IO dec{ctx.get(),
                         packet,
                         enc.produced,
                         0,
                         reinterpret_cast<uint8_t*>(back.data()),
                         static_cast<uint32_t>(back.size() * 2),
                         0};
    ASSERT_EQ(rtp_aud_ulaw_icf_decode(&dec), 0u);
    EXPECT_EQ(dec.consumed, enc.produced);
    ASSERT_EQ(dec.produced, back.size() * 2);
    for (size_t i = 0; i < back.size(); ++i) {
        ASSERT_EQ(back[i], decode_table_ulaw[rtp_aud_g711_ulaw_compress(pcm[i])]) << i;
    }

    // More than 1000 samples: the mu-law step takes 1000 (500 stereo frames).
    std::vector<int16_t> big(2 * 700, 100);
    uint8_t big_packet[1200];
    RTP_AUD_CODEC_IO big_enc{ctx.get(),
                             reinterpret_cast<const uint8_t*>(big.data()),
                             static_cast<uint32_t>(big.size() * 2),
                             0,
                             big_packet,
                             sizeof big_packet,
                             0};
    ASSERT_EQ(rtp_aud_ulaw_icf_encode(&big_enc), 0u);
    EXPECT_EQ(big_enc.consumed, 500u * 2 * 2);

    // The decoder's private area is half the output capacity.
    RTP_AUD_CODEC_IO small{ctx.get(), packet, enc.produced, 0, reinterpret_cast<uint8_t*>(back.data()),
                           40,        0};
    ASSERT_EQ(rtp_aud_ulaw_icf_decode(&small), 0u);
    EXPECT_EQ(small.consumed, enc.produced);
    EXPECT_EQ(small.produced, 40u);

    ctx->bytes = 2;  // a context for 16-bit ICF is not a mu-law ICF context
    EXPECT_EQ(rtp_aud_ulaw_icf_encode(&enc), 0xFAAA0001u);
    EXPECT_EQ(rtp_aud_ulaw_icf_decode(&dec), 0xFAAA0001u);
}

TEST(LinearTest, SwapsToNetworkOrderAndBack) {
    const uint8_t in[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t out[7] = {};
    RTP_AUD_CODEC_IO io{nullptr, in, 7, 0, out, 7, 0};
    ASSERT_EQ(rtp_aud_linear_change_byteorder(&io, 16), 0u);
    EXPECT_EQ(io.consumed, 6u);
    EXPECT_EQ(io.produced, 6u);
    const uint8_t swapped16[6] = {2, 1, 4, 3, 6, 5};
    EXPECT_EQ(0, std::memcmp(out, swapped16, 6));
    ASSERT_EQ(rtp_aud_linear_change_byteorder(&io, 24), 0u);
    const uint8_t swapped24[6] = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(0, std::memcmp(out, swapped24, 6));
    io.out_cap = 5;
    ASSERT_EQ(rtp_aud_linear_change_byteorder(&io, 32), 0u);
    EXPECT_EQ(io.produced, 4u);
    ASSERT_EQ(rtp_aud_linear_change_byteorder(&io, 8), 0u);
    EXPECT_EQ(io.produced, 5u);
    EXPECT_EQ(rtp_aud_linear_change_byteorder(&io, 12), 0xFAAA0001u);
}

}  // namespace
