// NAT-PMP answers from the gateway to a UDP map request.
#include "nsgm_upnp_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nsgm_natpmp_answer answer{};
    (void)nsgm_natpmp_parse_answer(data, size, &answer);
    return 0;
}
