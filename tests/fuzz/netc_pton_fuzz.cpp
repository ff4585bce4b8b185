// Address texts as they come from room records, signalling and rendezvous answers: netc_pton for both
// families. An address it accepts must print with netc_ntop and read back to the same address.
#include "netc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy
    for (const NETC_AF family : {NETC_AF_INET4, NETC_AF_INET6}) {
        netc_addr addr{};
        if (netc_pton(family, text.c_str(), &addr) != 0) {
            continue;
        }
        char printed[NETC_ADDR_TEXT_BYTES];
        if (netc_ntop(&addr, printed, sizeof printed) != 0) {
            std::abort();
        }
        netc_addr again{};
        if (netc_pton(family, printed, &again) != 0 || again.family != addr.family ||
            std::memcmp(again.addr, addr.addr, sizeof addr.addr) != 0) {
            std::abort();
        }
    }
    return 0;
}
