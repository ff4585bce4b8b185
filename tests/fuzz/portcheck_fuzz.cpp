// Port-check answers: the answer text is what the fuzzer varies, so the target seals it as the service
// does (AES-256 counter mode under the answer key, counter from the request's nonce and time slot) and
// hands the datagram to the client's check. The first byte picks the variant and whether the datagram
// is sealed at all.
#include "DeploymentParams.h"
#include "fuzz_file.h"
#include "portcheck.h"

#include <botan/hex.h>
#include <botan/stream_cipher.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kAnswerKeyHex[] = "00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210";

netc_endpoint server() {
    netc_endpoint endpoint{};
    endpoint.port = 4500;
    netc_pton(NETC_AF_INET4, "127.0.0.1", &endpoint.addr);
    return endpoint;
}

portchecker_ctx sentContext() {
    portchecker_ctx ctx{};
    ctx.state = PORTCHECK_STATE_SENT;
    for (uint8_t i = 0; i < PORTCHECK_NONCE_BYTES; ++i) {
        ctx.nonce[i] = static_cast<uint8_t>(0xA0 + i);
    }
    ctx.time_slot = 1765432;
    ctx.server = server();
    return ctx;
}

void seal(const portchecker_ctx& ctx, std::vector<uint8_t>& text) {
    uint8_t counter[16] = {};
    std::memcpy(counter, ctx.nonce, PORTCHECK_NONCE_BYTES);
    const auto slot = static_cast<uint32_t>(ctx.time_slot);
    counter[8] = static_cast<uint8_t>(slot >> 24);
    counter[9] = static_cast<uint8_t>(slot >> 16);
    counter[10] = static_cast<uint8_t>(slot >> 8);
    counter[11] = static_cast<uint8_t>(slot);
    const std::vector<uint8_t> key = Botan::hex_decode(kAnswerKeyHex);
    auto cipher = Botan::StreamCipher::create_or_throw("CTR-BE(AES-256)");
    cipher->set_key(key.data(), key.size());
    cipher->set_iv(counter, sizeof counter);
    cipher->cipher1(text.data(), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static veltrano_fuzz::InputFile deployment("deployment.json");
    const std::string json = std::string("{\"response_secret\": \"") + kAnswerKeyHex + "\"}\n";
    const char* path = deployment.write(reinterpret_cast<const uint8_t*>(json.data()), json.size());
    if (path == nullptr) {
        std::abort();
    }
    qlconstparam::setDeploymentFile(path);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const int32_t variant = (data[0] & 1) != 0 ? PORTCHECK_VARIANT_ADDRESS : PORTCHECK_VARIANT_PORT;
    std::vector<uint8_t> datagram(data + 1, data + size);
    portchecker_ctx ctx = sentContext();
    if ((data[0] & 2) == 0) {
        seal(ctx, datagram);
    }
    const netc_endpoint from = server();
    netc_endpoint result{};
    if (portchecker_check_response(&ctx, datagram.data(), static_cast<uint32_t>(datagram.size()), &from,
                                   &result, variant) == 0 &&
        result.port == 0) {
        std::abort();  // an accepted answer names a port of 1..65535
    }
    return 0;
}
