/*
 * Seals and opens small datagrams with a shared key, using AES in counter mode and a truncated
 * HMAC. Both directions derive the same 80 bytes of key material from the key and the blob's salt.
 * encrypt enciphers and then computes the tag, whereas decrypt_bin checks the tag before it
 * deciphers. The two nsgm_ functions wrap these for callers with a fixed record, and runCryptCall
 * turns exceptions and oversized results into a return code.
 */
#include "NsgmCryptBox.h"

#include <botan/auto_rng.h>
#include <botan/exceptn.h>
#include <botan/hex.h>
#include <botan/mac.h>
#include <botan/mem_ops.h>
#include <botan/pwdhash.h>
#include <botan/stream_cipher.h>

#include <cstring>
#include <string>

namespace {

// The header fields follow each other without gaps: 4 version bytes, salt at 4, tag at 4 + 10 =
// 14, ciphertext at 14 + 20 = 34, which must equal NSGM_CRYPT_HEADER_BYTES. Both peers must agree
// on these values, so changing one breaks the exchange of blobs.
constexpr size_t kVersionBytes = 4;
constexpr size_t kSaltOffset = 4;
constexpr size_t kSaltBytes = 10;
constexpr size_t kTagOffset = 14;
constexpr size_t kTagBytes = 20;
constexpr size_t kPbkdfIterations = 3;
// 32 bytes of cipher key, 32 of HMAC key and 16 of counter block: 32 + 32 + 16 = 80.
constexpr size_t kMaterialBytes = 80;
constexpr size_t kCipherKeyOffset = 0;
constexpr size_t kMacKeyOffset = 32;
constexpr size_t kCounterOffset = 64;
constexpr size_t kKeyBytes = 32;
constexpr size_t kCounterBytes = 16;
constexpr uint8_t kVersion[kVersionBytes] = {0xEF, 0xC2, 0x24, 0x01};
// The generator of one sealing call reseeds after this many requests.
constexpr size_t kReseedInterval = 1024;

Botan::secure_vector<uint8_t> deriveMaterial(const uint8_t* key, size_t key_length, const uint8_t* salt) {
    // The passphrase is the key's upper-case hex text; peers derive from exactly this text.
    const std::string passphrase = Botan::hex_encode(key, key_length, true);
    Botan::secure_vector<uint8_t> material(kMaterialBytes);
    auto family = Botan::PasswordHashFamily::create_or_throw("PBKDF2(SHA-512)");
    family->from_iterations(kPbkdfIterations)
        ->derive_key(material.data(), material.size(), passphrase.data(), passphrase.size(), salt,
                     kSaltBytes);
    return material;
}

// Counter mode XORs a keystream onto the data, so the same call enciphers and deciphers, in place
// and without padding. The keystream depends only on key and salt, which is why each blob needs a
// fresh salt.
void applyCounterMode(const Botan::secure_vector<uint8_t>& material, uint8_t* data, size_t length) {
    auto cipher = Botan::StreamCipher::create_or_throw("CTR-BE(AES-256)");
    cipher->set_key(material.data() + kCipherKeyOffset, kKeyBytes);
    cipher->set_iv(material.data() + kCounterOffset, kCounterBytes);
    cipher->cipher1(data, length);
}

// Returns the full 64 bytes of HMAC-SHA-512; the callers use the first kTagBytes of them.
Botan::secure_vector<uint8_t> tagOf(const Botan::secure_vector<uint8_t>& material, const uint8_t* ciphertext,
                                    size_t length) {
    auto mac = Botan::MessageAuthenticationCode::create_or_throw("HMAC(SHA-512)");
    mac->set_key(material.data() + kMacKeyOffset, kKeyBytes);
    mac->update(ciphertext, length);
    return mac->final();
}

void checkArguments(const uint8_t* data, size_t length, const uint8_t* key, size_t key_length) {
    // Null data is accepted together with length 0, which lets an empty message be sealed.
    if (key == nullptr || key_length == 0 || (data == nullptr && length != 0)) {
        throw Botan::Invalid_Argument("NsgmCryptBox: missing key or data");
    }
}

}  // namespace

Botan::secure_vector<uint8_t> NsgmCryptBox::encrypt(const uint8_t* input, size_t input_length,
                                                    const uint8_t* key, size_t key_length) {
    Botan::AutoSeeded_RNG rng(kReseedInterval);
    return encrypt(input, input_length, key, key_length, rng);
}

Botan::secure_vector<uint8_t> NsgmCryptBox::encrypt(const uint8_t* input, size_t input_length,
                                                    const uint8_t* key, size_t key_length,
                                                    Botan::RandomNumberGenerator& rng) {
    checkArguments(input, input_length, key, key_length);
    Botan::secure_vector<uint8_t> blob(NSGM_CRYPT_HEADER_BYTES + input_length);
    std::memcpy(blob.data(), kVersion, kVersionBytes);
    // The salt has to be in the blob before deriveMaterial reads it from there.
    rng.randomize(blob.data() + kSaltOffset, kSaltBytes);
    // memcpy must not be given a null pointer even for zero bytes, and input may be null when it
    // is empty.
    if (input_length != 0) {
        std::memcpy(blob.data() + NSGM_CRYPT_HEADER_BYTES, input, input_length);
    }
    const Botan::secure_vector<uint8_t> material = deriveMaterial(key, key_length, blob.data() + kSaltOffset);
    applyCounterMode(material, blob.data() + NSGM_CRYPT_HEADER_BYTES, input_length);
    // Computed over the finished ciphertext, so the receiver can check it without deciphering. The
    // salt is not part of the input, yet a changed salt yields another HMAC key and so another
    // tag.
    const Botan::secure_vector<uint8_t> tag =
        tagOf(material, blob.data() + NSGM_CRYPT_HEADER_BYTES, input_length);
    std::memcpy(blob.data() + kTagOffset, tag.data(), kTagBytes);
    return blob;
}

std::vector<uint8_t> NsgmCryptBox::decrypt_bin(const uint8_t* blob, size_t blob_length, const uint8_t* key,
                                               size_t key_length) {
    checkArguments(blob, blob_length, key, key_length);
    // The length test comes first, so neither the version comparison nor the later reads of salt
    // and tag go beyond a short blob; a null blob of length 0 also ends here.
    if (blob_length < NSGM_CRYPT_HEADER_BYTES || std::memcmp(blob, kVersion, kVersionBytes) != 0) {
        return {};
    }
    const Botan::secure_vector<uint8_t> material = deriveMaterial(key, key_length, blob + kSaltOffset);
    const size_t length = blob_length - NSGM_CRYPT_HEADER_BYTES;
    const uint8_t* ciphertext = blob + NSGM_CRYPT_HEADER_BYTES;
    const Botan::secure_vector<uint8_t> tag = tagOf(material, ciphertext, length);
    if (!Botan::constant_time_compare(tag.data(), blob + kTagOffset, kTagBytes)) {
        return {};
    }
    // The caller's blob is const, so the deciphering works on a copy.
    std::vector<uint8_t> plaintext(ciphertext, ciphertext + length);
    applyCounterMode(material, plaintext.data(), plaintext.size());
    return plaintext;
}

namespace {

// Both entry points: check the record, run the operation, copy a result that fits. Nothing escapes.
// Sealing takes inputs below 1500 bytes; opening takes blobs of up to 1500 bytes, so the largest blob
// that sealing makes (1500 bytes, from 1466) opens too.
template <typename Operation>
uint32_t runCryptCall(NSGM_CRYPT_BUF* buf, uint64_t input_limit, Operation operation) {
    // The limit also bounds the 64-bit input length before it is narrowed to size_t below.
    if (buf == nullptr || buf->key == nullptr || buf->key_length == 0 || buf->input_length > input_limit ||
        (buf->input == nullptr && buf->input_length != 0)) {
        return NSGM_CRYPT_FAILED;
    }
    try {
        // The result is built in its own buffer and copied only at the end, so output is not
        // touched on failure, and input may even point into output.
        const auto result = operation(buf->input, static_cast<size_t>(buf->input_length), buf->key,
                                      static_cast<size_t>(buf->key_length));
        // Matters for sealing, where the header is added: an input of 1467 bytes passes the input
        // limit but makes a blob of 1501 bytes and fails here.
        if (result.size() > NSGM_CRYPT_MAX_RESULT_BYTES) {
            return NSGM_CRYPT_FAILED;
        }
        // An empty result means either a refused blob or, for a blob of exactly 34 bytes with a
        // matching tag, an empty message; both return 0.
        if (!result.empty()) {
            std::memcpy(buf->output, result.data(), result.size());
        }
        return static_cast<uint32_t>(result.size());
    } catch (...) {
        return NSGM_CRYPT_FAILED;
    }
}

}  // namespace

uint32_t nsgm_encrypt(NSGM_CRYPT_BUF* buf) {
    // The input limit is inclusive, so this admits at most 1499 bytes.
    return runCryptCall(buf, NSGM_CRYPT_MAX_RESULT_BYTES - 1,
                        [](const uint8_t* in, size_t length, const uint8_t* key, size_t key_length) {
                            return NsgmCryptBox::encrypt(in, length, key, key_length);
                        });
}

uint32_t nsgm_decrypt(NSGM_CRYPT_BUF* buf) {
    return runCryptCall(buf, NSGM_CRYPT_MAX_RESULT_BYTES,
                        [](const uint8_t* in, size_t length, const uint8_t* key, size_t key_length) {
                            return NsgmCryptBox::decrypt_bin(in, length, key, key_length);
                        });
}
