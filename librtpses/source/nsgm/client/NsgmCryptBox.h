#pragma once
/*
 * Sealed blobs: the datagrams that the NAT-traversal manager sends to other members outside the DTLS
 * connection, sealed with the group's shared key and authenticated before they are opened.
 *
 *   0        4                 14                          34
 *   +--------+-----------------+---------------------------+----------------------+
 *   |EF C2 24 01| salt (10 bytes) | tag: HMAC-SHA-512[0..19] | ciphertext (n bytes) |
 *   +--------+-----------------+---------------------------+----------------------+
 *
 * Per blob, PBKDF2(HMAC-SHA-512, 3 iterations, salt) of the key written as upper-case hex text gives 80
 * bytes: the AES-256 key (0..31), the HMAC key (32..63) and the initial counter block (64..79) of
 * AES-256 in big-endian counter mode. The tag covers the ciphertext.
 */

#include <botan/rng.h>
#include <botan/secmem.h>

#include <cstddef>
#include <cstdint>
#include <vector>

enum : uint32_t {
    NSGM_CRYPT_VERSION = 0xEFC22401u,
    NSGM_CRYPT_HEADER_BYTES = 34,
    NSGM_CRYPT_OUTPUT_BYTES = 1504,     /* size of NSGM_CRYPT_BUF.output */
    NSGM_CRYPT_MAX_RESULT_BYTES = 1500, /* at most this much of it is written */
    NSGM_CRYPT_FAILED = 0xFFFFFFFFu,
};

/* Parameter record of nsgm_encrypt and nsgm_decrypt; every buffer belongs to the caller. */
struct NSGM_CRYPT_BUF {
    const uint8_t* input;
    uint64_t input_length;
    uint8_t output[NSGM_CRYPT_OUTPUT_BYTES];
    const uint8_t* key;
    uint64_t key_length;
};

class NsgmCryptBox final {
public:
    /**
     * Seals `input` (may be empty) with `key` (at least one byte); the blob is 34 + input_length bytes.
     * The salt comes from a generator made for this call. Throws Botan::Exception on a library failure
     * and Botan::Invalid_Argument for a missing key or input.
     */
    static Botan::secure_vector<uint8_t> encrypt(const uint8_t* input, size_t input_length,
                                                 const uint8_t* key, size_t key_length);
    /** The same with the caller's generator (one per thread; a generator is not thread-safe). */
    static Botan::secure_vector<uint8_t> encrypt(const uint8_t* input, size_t input_length,
                                                 const uint8_t* key, size_t key_length,
                                                 Botan::RandomNumberGenerator& rng);

    /**
     * Opens a blob: the plaintext, or an empty vector when the blob is shorter than 34 bytes, carries
     * another version code or fails the tag check (compared in constant time before anything is
     * decrypted). Throws Botan::Exception on a library failure.
     */
    static std::vector<uint8_t> decrypt_bin(const uint8_t* blob, size_t blob_length, const uint8_t* key,
                                            size_t key_length);
};

/**
 * Seals buf->input into buf->output. Any thread; does not block. Returns the blob length (34 + input
 * length), or NSGM_CRYPT_FAILED (0xFFFFFFFF) for a missing record, key or input, an input of 1500 bytes
 * or more, a blob longer than 1500 bytes (inputs above 1466 bytes) or any failure inside; the output is
 * then untouched. Never throws.
 */
uint32_t nsgm_encrypt(NSGM_CRYPT_BUF* buf);

/**
 * Opens the blob in buf->input into buf->output. Any thread; does not block. Returns the plaintext
 * length, 0 for a refused blob (too short, other version, wrong tag; nothing written: ignore the
 * datagram), or NSGM_CRYPT_FAILED for a missing record or key, an input longer than 1500 bytes or any
 * failure inside. Never throws.
 */
uint32_t nsgm_decrypt(NSGM_CRYPT_BUF* buf);
