/*
 * Checks the sealing and opening of blobs through the C entry points nsgm_encrypt and
 * nsgm_decrypt, and in places through NsgmCryptBox itself. callC wraps input and key in a record,
 * fills the output with 0xA5 and hands back the code with the whole output, from which untouched
 * tells whether anything was written; seal cuts that output down to the blob. A blob is 4 version
 * bytes, 10 salt bytes, 20 tag bytes and then ciphertext as long as the plaintext. Two refusals
 * are kept apart: 0 for a blob that does not open, NSGM_CRYPT_FAILED for a call that cannot be
 * carried out.
 */
#include <NsgmCryptBox.h>

#include <botan/hex.h>
#include <botan/mac.h>
#include <botan/pwdhash.h>
#include <botan/stream_cipher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The default key of callC and seal, and the key the vector file must carry. Its last six bytes
// have letters in their hex form, so upper-case and lower-case spellings of it differ, which the
// lower-case test depends on.
const std::vector<uint8_t> kKey = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                   0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

// Hands out fixed bytes, so a sealing can be compared with the vector made by other tools.
class FixedRng final : public Botan::RandomNumberGenerator {
public:
    explicit FixedRng(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void randomize(uint8_t output[], size_t length) override {
        // ASSERT_LE returns from this void function, so a request beyond the given bytes fails the
        // test and copies nothing.
        ASSERT_LE(m_used + length, m_bytes.size());
        std::memcpy(output, m_bytes.data() + m_used, length);
        m_used += length;
    }
    bool accepts_input() const override { return false; }
    void add_entropy(const uint8_t[], size_t) override {}
    std::string name() const override { return "fixed"; }
    void clear() override {}
    bool is_seeded() const override { return true; }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_used = 0;
};

// Reads lines of the form name=hex and skips blank lines, # lines and lines without an equals
// sign. A file that cannot be opened gives an empty map, which shows up later as a key mismatch.
std::map<std::string, std::vector<uint8_t>> readVector() {
    std::ifstream in(std::string(VELTRANO_TEST_DATA_DIR) + "/nsgm/sealed_blob_vector.txt");
    std::map<std::string, std::vector<uint8_t>> fields;
    std::string line;
    while (std::getline(in, line)) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) {
            continue;
        }
        // A name that occurs twice keeps its last value.
        fields[line.substr(0, equals)] = Botan::hex_decode(line.substr(equals + 1));
    }
    return fields;
}

struct CallResult {
    uint32_t code;
    std::vector<uint8_t> output;
};

// The record only points at the caller's input and key, so both must live until the entry point
// returns. The result holds the full output buffer, not just the bytes that count, so tests can
// look beyond the reported length.
CallResult callC(uint32_t (*entry)(NSGM_CRYPT_BUF*), const std::vector<uint8_t>& input,
                 const std::vector<uint8_t>& key = kKey) {
    auto buf = std::make_unique<NSGM_CRYPT_BUF>();
    std::memset(buf->output, 0xA5, sizeof buf->output);
    buf->input = input.data();
    buf->input_length = input.size();
    buf->key = key.data();
    buf->key_length = key.size();
    CallResult result{entry(buf.get()), {}};
    result.output.assign(buf->output, buf->output + sizeof buf->output);
    return result;
}

// An empty range counts as untouched, so a blob that leaves no room behind it passes this check as
// well.
bool untouched(const std::vector<uint8_t>& output) {
    return std::all_of(output.begin(), output.end(), [](uint8_t b) { return b == 0xA5; });
}

std::vector<uint8_t> seal(const std::vector<uint8_t>& plaintext, const std::vector<uint8_t>& key = kKey) {
    CallResult sealed = callC(nsgm_encrypt, plaintext, key);
    EXPECT_EQ(sealed.code, NSGM_CRYPT_HEADER_BYTES + plaintext.size());
    // The limit keeps a failure code, used here as a length, from growing the vector; the EXPECT
    // above reports the failure but lets the function go on.
    sealed.output.resize(std::min<size_t>(sealed.code, sealed.output.size()));
    return sealed.output;
}

TEST(NsgmCryptVectorTest, VectorOfOtherToolsOpensAndSealsByteForByte) {
    auto vector = readVector();
    const auto& blob = vector["blob"];
    const auto& plaintext = vector["plaintext"];
    // A missing name makes operator[] insert an empty vector, so it fails here or in the size
    // check. Such an insert does not disturb the blob and plaintext references, since map nodes
    // stay in place.
    ASSERT_EQ(vector["key"], kKey);
    ASSERT_EQ(blob.size(), NSGM_CRYPT_HEADER_BYTES + plaintext.size());

    const CallResult opened = callC(nsgm_decrypt, blob);
    ASSERT_EQ(opened.code, plaintext.size());
    EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), opened.output.begin()));

    // Sealing with the vector's salt gives the vector's blob: layout, derivation, cipher and tag agree.
    FixedRng rng(std::vector<uint8_t>(blob.begin() + 4, blob.begin() + 14));
    // The rng holds just blob bytes 4 to 13, the ten salt bytes, so drawing any more randomness
    // than the salt would fail the test.
    const auto sealed =
        NsgmCryptBox::encrypt(plaintext.data(), plaintext.size(), kKey.data(), kKey.size(), rng);
    EXPECT_EQ(std::vector<uint8_t>(sealed.begin(), sealed.end()), blob);
}

TEST(NsgmCryptTest, BlobStartsWithVersionAndOpensAgain) {
    const std::vector<uint8_t> plaintext(208, 0x42);
    const auto blob = seal(plaintext);
    ASSERT_EQ(blob.size(), 34u + 208u);
    EXPECT_EQ((std::vector<uint8_t>(blob.begin(), blob.begin() + 4)),
              (std::vector<uint8_t>{0xEF, 0xC2, 0x24, 0x01}));
    EXPECT_NE(std::vector<uint8_t>(blob.begin() + 34, blob.end()), plaintext);  // encrypted, not copied
    EXPECT_EQ(NsgmCryptBox::decrypt_bin(blob.data(), blob.size(), kKey.data(), kKey.size()), plaintext);
}

TEST(NsgmCryptTest, SealingTwiceGivesDifferentBlobsThatBothOpen) {
    const std::vector<uint8_t> plaintext = {'h', 'e', 'l', 'l', 'o'};
    const auto first = seal(plaintext);
    const auto second = seal(plaintext);
    EXPECT_NE(first, second);
    // The salts themselves must differ, not just the bytes computed from them.
    EXPECT_NE(std::vector<uint8_t>(first.begin() + 4, first.begin() + 14),
              std::vector<uint8_t>(second.begin() + 4, second.begin() + 14));
    for (const auto& blob : {first, second}) {
        const CallResult opened = callC(nsgm_decrypt, blob);
        ASSERT_EQ(opened.code, plaintext.size());
        EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), opened.output.begin()));
    }
}

// One input length with the code nsgm_encrypt must return for it: the input plus 34 header bytes,
// or NSGM_CRYPT_FAILED.
struct SizeCase {
    const char* name;
    size_t input_bytes;
    uint32_t expected;
};

class NsgmCryptSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(NsgmCryptSizeTest, SealedSizeOrFailure) {
    const std::vector<uint8_t> input(GetParam().input_bytes, 0x5A);
    const CallResult sealed = callC(nsgm_encrypt, input);
    EXPECT_EQ(sealed.code, GetParam().expected);
    // A failed call has no blob to open, and its code must not reach the iterator arithmetic below
    // as a length.
    if (sealed.code == NSGM_CRYPT_FAILED) {
        EXPECT_TRUE(untouched(sealed.output));
        return;
    }
    // Nothing beyond the blob is written.
    EXPECT_TRUE(untouched(std::vector<uint8_t>(sealed.output.begin() + sealed.code, sealed.output.end())));
    std::vector<uint8_t> blob(sealed.output.begin(), sealed.output.begin() + sealed.code);
    const CallResult opened = callC(nsgm_decrypt, blob);
    EXPECT_EQ(opened.code, input.size());
    EXPECT_TRUE(std::equal(input.begin(), input.end(), opened.output.begin()));
}

// The border lies where header and input fill 1500 bytes: 1466 + 34 = 1500 still fits, 1467 + 34 =
// 1501 does not. The last two inputs do not exceed 1500 bytes themselves, but their blobs would.
const SizeCase kSizeCases[] = {
    {"Empty", 0, 34},
    {"One", 1, 35},
    {"LargestThatFits", 1466, 1500},
    {"OneTooMany", 1467, NSGM_CRYPT_FAILED},
    {"JustBelowInputLimit", 1499, NSGM_CRYPT_FAILED},
    {"InputLimit", 1500, NSGM_CRYPT_FAILED},
};
INSTANTIATE_TEST_SUITE_P(Sizes, NsgmCryptSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(NsgmCryptTest, EmptyPlaintextOpensToNothingAndNothingIsWritten) {
    const auto blob = seal({});
    ASSERT_EQ(blob.size(), 34u);
    const CallResult opened = callC(nsgm_decrypt, blob);
    EXPECT_EQ(opened.code, 0u);
    EXPECT_TRUE(untouched(opened.output));
    // A refused 34-byte blob also gives 0: the caller ignores zero-length results either way.
    auto forged = blob;
    // Byte 20 lies in the tag, which takes up bytes 14 to 33.
    forged[20] ^= 0x01;
    EXPECT_EQ(callC(nsgm_decrypt, forged).code, 0u);
}

TEST(NsgmCryptTest, EveryFlippedBitAfterTheVersionIsRefused) {
    const std::vector<uint8_t> plaintext = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const auto blob = seal(plaintext);
    // Starts behind the version, so salt, tag and ciphertext are covered: 12 plaintext bytes make
    // a 46-byte blob, and 42 bytes of 8 bits give 336 forgeries.
    for (size_t byte = 4; byte < blob.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            auto forged = blob;
            forged[byte] ^= static_cast<uint8_t>(1u << bit);
            const CallResult opened = callC(nsgm_decrypt, forged);
            ASSERT_EQ(opened.code, 0u) << "byte " << byte << " bit " << bit;
            ASSERT_TRUE(untouched(opened.output));
        }
    }
}

TEST(NsgmCryptTest, OtherVersionTooShortOrOtherKeyIsRefused) {
    const std::vector<uint8_t> plaintext = {'p', 'i', 'n', 'g'};
    const auto blob = seal(plaintext);

    auto other_version = blob;
    other_version[3] = 0x00;
    EXPECT_EQ(callC(nsgm_decrypt, other_version).code, 0u);
    // 33 bytes are one short of a header, so there is not even room for an empty plaintext.
    EXPECT_EQ(callC(nsgm_decrypt, std::vector<uint8_t>(blob.begin(), blob.begin() + 33)).code, 0u);
    EXPECT_EQ(callC(nsgm_decrypt, std::vector<uint8_t>{}).code, 0u);

    auto other_key = kKey;
    other_key[15] ^= 0x80;
    EXPECT_EQ(callC(nsgm_decrypt, blob, other_key).code, 0u);
    // A key cut to 15 bytes is still a key, just the wrong one, and gives 0; an empty key gives
    // NSGM_CRYPT_FAILED instead.
    EXPECT_EQ(callC(nsgm_decrypt, blob, std::vector<uint8_t>(kKey.begin(), kKey.begin() + 15)).code, 0u);
}

// Seals as a peer would that wrote the key in lower-case hex; such blobs must not open.
std::vector<uint8_t> sealWithLowerCasePassphrase(const std::vector<uint8_t>& plaintext) {
    std::vector<uint8_t> blob = {0xEF, 0xC2, 0x24, 0x01, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    // Leaves bytes 14 to 33 as zeros for the tag, which can be filled in only after the
    // encryption, and makes the payload start at byte 34.
    blob.resize(34);
    blob.insert(blob.end(), plaintext.begin(), plaintext.end());
    // The false asks for lower-case digits; the 16 key bytes become a passphrase of 32 characters.
    const std::string passphrase = Botan::hex_encode(kKey.data(), kKey.size(), false);
    // The 80 derived bytes are split by offset: 0 to 31 the cipher key, 32 to 63 the MAC key, 64
    // to 79 the counter block.
    std::vector<uint8_t> material(80);
    Botan::PasswordHashFamily::create_or_throw("PBKDF2(SHA-512)")
        ->from_iterations(3)
        ->derive_key(material.data(), 80, passphrase.data(), passphrase.size(), blob.data() + 4, 10);
    auto cipher = Botan::StreamCipher::create_or_throw("CTR-BE(AES-256)");
    cipher->set_key(material.data(), 32);
    cipher->set_iv(material.data() + 64, 16);
    cipher->cipher1(blob.data() + 34, plaintext.size());
    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-512)");
    mac->set_key(material.data() + 32, 32);
    // The MAC runs over the ciphertext, so this has to follow the in-place encryption.
    mac->update(blob.data() + 34, plaintext.size());
    const auto tag = mac->final();
    // Only the first 20 of the 64 HMAC bytes are kept, as the header has room for no more.
    std::copy(tag.begin(), tag.begin() + 20, blob.begin() + 14);
    return blob;
}

TEST(NsgmCryptTest, KeyMaterialFromLowerCaseHexIsRefused) {
    const std::vector<uint8_t> plaintext = {'c', 'a', 's', 'e'};
    EXPECT_EQ(callC(nsgm_decrypt, sealWithLowerCasePassphrase(plaintext)).code, 0u);
}

TEST(NsgmCryptTest, BlobsLongerThanADatagramAreNotOpened) {
    // 1501 bytes is one over the input limit, so the call itself fails and the answer is
    // NSGM_CRYPT_FAILED, not the 0 of a blob that does not open.
    CallResult too_long = callC(nsgm_decrypt, std::vector<uint8_t>(1501, 0));
    EXPECT_EQ(too_long.code, NSGM_CRYPT_FAILED);
    EXPECT_TRUE(untouched(too_long.output));
}

TEST(NsgmCryptTest, MissingRecordKeyOrInputFailsWithoutThrowing) {
    EXPECT_EQ(nsgm_encrypt(nullptr), NSGM_CRYPT_FAILED);
    EXPECT_EQ(nsgm_decrypt(nullptr), NSGM_CRYPT_FAILED);
    const std::vector<uint8_t> input = {1, 2, 3};
    EXPECT_EQ(callC(nsgm_encrypt, input, {}).code, NSGM_CRYPT_FAILED);
    EXPECT_EQ(callC(nsgm_decrypt, std::vector<uint8_t>(40, 0), {}).code, NSGM_CRYPT_FAILED);
    auto buf = std::make_unique<NSGM_CRYPT_BUF>();
    // A null input with a length of 10 promises bytes that are not there; the key is good, so the
    // refusal can come only from the input.
    buf->input = nullptr;
    buf->input_length = 10;
    buf->key = kKey.data();
    buf->key_length = kKey.size();
    EXPECT_EQ(nsgm_encrypt(buf.get()), NSGM_CRYPT_FAILED);
    EXPECT_EQ(nsgm_decrypt(buf.get()), NSGM_CRYPT_FAILED);
}

}  // namespace
