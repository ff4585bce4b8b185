/*
 * Times sealing and opening a short message in two ways, then a port-check request with the check
 * of its answer. The first two benchmarks share one key and one plaintext size, so their results
 * can be set side by side. The third depends on order: the deployment file is written and named
 * first, then the socket layer starts, then the request goes out. No server replies; the benchmark
 * encrypts the answer itself from the nonce and time slot that the request left in its context.
 */
#include <DeploymentParams.h>
#include <NsgmCryptBox.h>
#include <netc.h>
#include <netc_loopback.h>
#include <portcheck.h>

#include <botan/auto_rng.h>
#include <botan/hex.h>
#include <botan/stream_cipher.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kTryBytes = 208;
const std::vector<uint8_t> kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// As the manager calls it: a fresh generator inside every seal.
void BM_SealOpenFreshRng(benchmark::State& state) {
    std::vector<uint8_t> plaintext(kTryBytes, 0x42);
    // Both buffers are allocated once, outside the timed loop, and their fields are set again on
    // each pass.
    auto sealed = std::make_unique<NSGM_CRYPT_BUF>();
    auto opened = std::make_unique<NSGM_CRYPT_BUF>();
    for (auto _ : state) {
        sealed->input = plaintext.data();
        sealed->input_length = plaintext.size();
        sealed->key = kKey.data();
        sealed->key_length = kKey.size();
        const uint32_t blob_length = nsgm_encrypt(sealed.get());
        // The sealed bytes are not copied: opened reads straight from sealed's output, so sealed
        // must stay alive and unchanged until the decrypt returns. The length comes from
        // nsgm_encrypt's return value.
        opened->input = sealed->output;
        opened->input_length = blob_length;
        opened->key = kKey.data();
        opened->key_length = kKey.size();
        benchmark::DoNotOptimize(nsgm_decrypt(opened.get()));
    }
}
BENCHMARK(BM_SealOpenFreshRng)->Unit(benchmark::kMicrosecond);

// One generator per thread, kept across calls.
void BM_SealOpenThreadRng(benchmark::State& state) {
    std::vector<uint8_t> plaintext(kTryBytes, 0x42);
    // Constructed when control first gets here, before the loop, so the initial seeding stays out
    // of the timings.
    thread_local Botan::AutoSeeded_RNG rng;
    for (auto _ : state) {
        const auto blob =
            NsgmCryptBox::encrypt(plaintext.data(), plaintext.size(), kKey.data(), kKey.size(), rng);
        benchmark::DoNotOptimize(
            NsgmCryptBox::decrypt_bin(blob.data(), blob.size(), kKey.data(), kKey.size()));
    }
}
BENCHMARK(BM_SealOpenThreadRng)->Unit(benchmark::kMicrosecond);

// 64 hex digits, thus the 32 bytes AES-256 needs. The same text goes into the deployment file and
// into the cipher below, so both sides hold one key.
const std::string kAnswerKeyHex = "00112233445566778899aabbccddeeff0123456789abcdeffedcba9876543210";

// One request sent on a loopback socket to a socket that drops it, then the check of its answer.
void BM_PortCheckRequestAndCheck(benchmark::State& state) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/nsgm-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temp folder");
        return;
    }
    const std::string deployment = std::string(folder) + "/deployment.json";
    std::ofstream(deployment) << "{\"request_secret\": \"{6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8}\", "
                                 "\"response_secret\": \""
                              << kAnswerKeyHex << "\"}\n";
    qlconstparam::setDeploymentFile(deployment);
    netc_initModule();
    netc_endpoint bound{};
    const uint32_t sock = netc_loopback_createSock(netc_loopback_endpoint(NETC_AF_INET4, 0), nullptr, &bound);
    const int sink = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The port stays zero, so bind lets the kernel pick a free one; getsockname then writes it
    // back into this struct for the server endpoint.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(sink, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(sink, reinterpret_cast<sockaddr*>(&address), &length);
    const netc_endpoint server = netc_loopback_endpoint(NETC_AF_INET4, ntohs(address.sin_port));
    const auto key = Botan::hex_decode(kAnswerKeyHex);
    const std::string text = "\"203.0.113.7\",\"40001\"";
    char drain[128];

    for (auto _ : state) {
        // A new context for each pass, so the nonce and time slot used below belong to this
        // request alone.
        portchecker_ctx ctx{};
        if (portchecker_send_request(&ctx, sock, &server, PORTCHECK_VARIANT_PORT) != 0) {
            state.SkipWithError("request not sent");
            // Leaves the loop instead of returning, so the clean-up below still runs.
            break;
        }
        // Taking the request off the sink and building the answer are kept out of the timing. The
        // receive also keeps the sink's queue from filling over many passes.
        state.PauseTiming();
        ::recv(sink, drain, sizeof drain, 0);
        // Counter block: 8 nonce bytes, the low 32 bits of the time slot with the highest byte
        // first, then 4 zero bytes where the block count starts. A slot of 0x01020304 puts 1, 2,
        // 3, 4 into bytes 8 to 11. The 21-byte text takes two AES blocks, with counts 0 and 1.
        uint8_t counter[16] = {};
        std::memcpy(counter, ctx.nonce, 8);
        const auto slot = static_cast<uint32_t>(ctx.time_slot);
        counter[8] = static_cast<uint8_t>(slot >> 24);
        counter[9] = static_cast<uint8_t>(slot >> 16);
        counter[10] = static_cast<uint8_t>(slot >> 8);
        counter[11] = static_cast<uint8_t>(slot);
        std::vector<uint8_t> answer(text.begin(), text.end());
        auto cipher = Botan::StreamCipher::create_or_throw("CTR-BE(AES-256)");
        cipher->set_key(key.data(), key.size());
        cipher->set_iv(counter, sizeof counter);
        // Encrypts in place; counter mode adds no padding, so the answer keeps its 21 bytes.
        cipher->cipher1(answer.data(), answer.size());
        state.ResumeTiming();
        netc_endpoint result{};
        benchmark::DoNotOptimize(portchecker_check_response(&ctx, answer.data(),
                                                            static_cast<uint32_t>(answer.size()), &server,
                                                            &result, PORTCHECK_VARIANT_PORT));
    }
    ::close(sink);
    netc_deleteSock(sock);
    netc_endModule();
    // The file goes first, since rmdir removes only an empty folder.
    std::remove(deployment.c_str());
    ::rmdir(folder);
}
BENCHMARK(BM_PortCheckRequestAndCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
