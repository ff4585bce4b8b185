// Base64 as it arrives in tokens, sealed blobs and launch links: both decoders (the HTTP client's and
// the core utilities'). Whatever a decoder accepts must encode and decode back to the same bytes.
#include "Base64Codec.h"
#include "htc_base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void htcDecoder(const std::string& text) {
    std::vector<uint8_t> bytes(text.size() + 1);
    const int32_t length = htc_base64_decode(bytes.data(), static_cast<int32_t>(bytes.size()), text.data(),
                                             static_cast<int32_t>(text.size()));
    if (length <= 0) {
        return;
    }
    std::string encoded(static_cast<size_t>(length) * 4 / 3 + 8, '\0');
    const int32_t written =
        htc_base64_encode(encoded.data(), static_cast<int32_t>(encoded.size()), bytes.data(), length);
    if (written <= 0) {
        std::abort();
    }
    std::vector<uint8_t> again(static_cast<size_t>(length) + 1);
    const int32_t again_length =
        htc_base64_decode(again.data(), static_cast<int32_t>(again.size()), encoded.data(), written);
    if (again_length != length || !std::equal(again.begin(), again.begin() + length, bytes.begin())) {
        std::abort();
    }
}

void coreDecoder(const std::string& text) {
    const std::string bytes = VELTRANO::Base64Codec::decode(text);
    if (bytes.empty()) {
        return;
    }
    if (VELTRANO::Base64Codec::decode(VELTRANO::Base64Codec::encode(bytes)) != bytes) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    htcDecoder(text);
    coreDecoder(text);
    return 0;
}
