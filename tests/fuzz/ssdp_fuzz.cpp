// SSDP answers from the local network to the gateway search. The first byte picks whether the answer
// must name the expected gateway; an accepted answer leaves its location, zero-terminated, at the start
// of the buffer (its scheme in any case).
#include "nsgm_upnp_text.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > NSGM_UPNP_BUFFER_BYTES) {
        return 0;
    }
    in_addr gateway{};
    inet_pton(AF_INET, "192.168.1.1", &gateway);
    const uint32_t expected = (data[0] & 1) != 0 ? gateway.s_addr : 0;
    const size_t length = size - 1;
    std::vector<char> buffer(data + 1, data + size);
    buffer.push_back('\0');  // the one byte of room the parser may use
    if (nsgm_upnp_parse_ssdp_answer(expected, buffer.data(), length) != 1) {
        return 0;
    }
    const size_t url_length = strnlen(buffer.data(), buffer.size());
    if (url_length == buffer.size() ||
        (strncasecmp(buffer.data(), "http://", 7) != 0 && strncasecmp(buffer.data(), "https://", 8) != 0)) {
        std::abort();
    }
    return 0;
}
