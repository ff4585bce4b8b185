// Sealed blobs (member introductions and tries between peers, sealed with the group key): blobs as they
// arrive, nearly all refused by the tag, and the rest of the input sealed first so that opening reaches
// its decryption; what was sealed must open to itself. The first byte picks the path.
#include "NsgmCryptBox.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const uint8_t kKey[] = {0x5E, 0x55, 0x10, 0x4A, 0x99, 0x01, 0x7C, 0x42, 0xE3, 0x0D, 0x20, 0x61};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 2048) {
        return 0;
    }
    const bool seal_first = (data[0] & 1) != 0;
    const auto sealed = std::make_unique<NSGM_CRYPT_BUF>();
    const uint8_t* blob = data + 1;
    uint64_t blob_length = size - 1;
    if (seal_first) {
        *sealed = NSGM_CRYPT_BUF{data + 1, size - 1, {}, kKey, sizeof kKey};
        const uint32_t length = nsgm_encrypt(sealed.get());
        if (length == NSGM_CRYPT_FAILED) {
            return 0;
        }
        if (length != size - 1 + 34) {
            std::abort();
        }
        blob = sealed->output;
        blob_length = length;
    }
    const auto opened = std::make_unique<NSGM_CRYPT_BUF>();
    *opened = NSGM_CRYPT_BUF{blob, blob_length, {}, kKey, sizeof kKey};
    const uint32_t plain = nsgm_decrypt(opened.get());
    if (plain != NSGM_CRYPT_FAILED && plain > NSGM_CRYPT_MAX_RESULT_BYTES) {
        std::abort();
    }
    if (seal_first && (plain != size - 1 || std::memcmp(opened->output, data + 1, plain) != 0)) {
        std::abort();
    }
    return 0;
}
