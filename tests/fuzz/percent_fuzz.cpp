// Percent decoding of URI components (launch links, query values). Decoded bytes must encode and decode
// back to themselves, and a decode into a buffer one byte short must fail instead of overrunning it.
#include "uriutil.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* text = reinterpret_cast<const char*>(data);
    const auto length = static_cast<uint32_t>(size);
    std::vector<char> out(size);
    const uint32_t decoded = uriutil_percent_decode(text, length, out.data(), length);
    if (decoded == URIUTIL_ERROR || decoded == 0) {
        return 0;
    }
    std::vector<char> tight(decoded - 1);
    if (uriutil_percent_decode(text, length, tight.data(), decoded - 1) != URIUTIL_ERROR) {
        std::abort();
    }
    std::vector<char> encoded(static_cast<size_t>(decoded) * 3);
    const uint32_t encoded_length =
        uriutil_percent_encode(out.data(), decoded, encoded.data(), static_cast<uint32_t>(encoded.size()));
    if (encoded_length == URIUTIL_ERROR) {
        std::abort();
    }
    std::vector<char> again(encoded_length);
    if (uriutil_percent_decode(encoded.data(), encoded_length, again.data(), encoded_length) != decoded ||
        std::memcmp(again.data(), out.data(), decoded) != 0) {
        std::abort();
    }
    return 0;
}
