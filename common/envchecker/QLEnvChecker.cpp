/*
 * Measures the network and CPU of the machine and logs its public addresses. The socket checks
 * share one path: `resolve` finds the server, `create_sock_with_next_port` opens a local port,
 * `check_port` asks the server which external endpoint it sees, and `closeSock` gives the slot
 * back. The HTTP checks and the cipher benchmark need no socket of their own. A check writes its
 * failure record before doing anything else, so an early return already reports correctly. The
 * clock and the gateway are the state that calls on one checker share.
 */
#include "QLEnvChecker.h"

#include "QLEnvEndpoints.h"

#include <portcheck.h>
#include <qlt_http.h>
#include <vtinternallog.h>

#include <botan/block_cipher.h>
#include <botan/hex.h>
#include <picojson.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qlenv {

namespace {

constexpr std::uint32_t kPortCheckBufferBytes = 1200;
constexpr int kPortAttempts = 11;
// Room for the longest IPv6 text, 45 characters, and its terminating zero.
constexpr std::int32_t kLogAddressTextBytes = 46;
constexpr std::int32_t kIpv6Interfaces = 20;
constexpr std::uint32_t kIpv6PerInterface = 3;

// The socket layer returns counts, slots and error codes through one unsigned type; errors have
// the top bit set, so they turn negative as a signed value. Callers must test this before using
// the result as a length or a count.
bool isNetcError(std::uint32_t code) {
    return static_cast<std::int32_t>(code) < 0;
}

/** Numeric IPv4 first, else the resolver for `family`; nothing when neither yields an address. */
std::optional<netc_addr> resolve(const std::string& host, NETC_AF family) {
    if (host.empty()) {
        return std::nullopt;
    }
    netc_addr address{};
    // A numeric IPv4 host returns here without a lookup and whatever `family` says. Other text,
    // numeric IPv6 included, goes on to the resolver.
    if (netc_pton(NETC_AF_INET4, host.c_str(), &address) == 0) {
        return address;
    }
    netc_addr found[4]{};
    const std::uint32_t count = netc_rslvHostAddr(family, host.c_str(), found, 4);
    if (isNetcError(count) || count == 0) {
        return std::nullopt;
    }
    // Up to four addresses are requested, but the first one decides; the others are not tried when
    // it does not answer.
    return found[0];
}

/** The number as an integer, truncated toward zero; nothing for a non-number or one out of range. */
std::optional<std::int64_t> truncatedInteger(const picojson::value& value) {
    if (value.is<std::int64_t>()) {
        return value.get<std::int64_t>();
    }
    if (!value.is<double>()) {
        return std::nullopt;
    }
    const double number = value.get<double>();
    // The bound lies just below 2^63 (about 9.22e18), so the cast below cannot overflow, which
    // would be undefined behaviour. NaN and infinities are turned away first. 12.9 gives 12 and
    // -12.9 gives -12.
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

// Keeps the low 8 bits. Since 2^32 is a multiple of 256, sums that wrapped below zero still give
// the right byte: 0 - 12 wraps to 4294967284, and its low byte is 244.
std::uint8_t byteOf(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFFu);
}

// Changes four bytes in place, modulo 256. The highest index is 50, so `data` must hold at least
// 51 bytes; the benchmark passes 16 * 24 = 384.
void addToDataBytes(std::vector<std::uint8_t>& data, std::uint32_t amount) {
    for (const std::size_t index : {0u, 1u, 20u, 50u}) {
        data[index] = byteOf(data[index] + amount);
    }
}

bool closeSock(std::int32_t sock) {
    return netc_deleteSock(static_cast<std::uint32_t>(sock)) == 0;
}

}  // namespace

// Counts from the steady clock's own epoch, not from a calendar date, so only differences between
// two readings mean anything.
std::uint64_t steadyClockMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Both fallbacks keep the members non-null, so `now()` and the UPnP check call through them
// without testing.
QLEnvChecker::QLEnvChecker(QLEnvClock clock, std::shared_ptr<IQLEnvGateway> gateway)
    : m_clock(clock ? std::move(clock) : QLEnvClock(steadyClockMs)),
      m_gateway(gateway ? std::move(gateway) : std::make_shared<QLEnvNoGateway>()) {}

QLEnvChecker& checker_instance() {
    // The language makes the first initialisation thread-safe, so workers arriving together get
    // the same object.
    static QLEnvChecker* instance = new QLEnvChecker();  // outlives every worker thread
    return *instance;
}

std::int32_t create_sock_with_next_port(netc_sock_create* create, const netc_sock_opt* opt) {
    if (create == nullptr) {
        return static_cast<std::int32_t>(NETC_ERR_BAD_ARGUMENT);
    }
    std::uint32_t outcome = NETC_ERR_FAILED;
    for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
        // The port is written back into `create`, so a caller that reuses the structure continues
        // where the last call stopped. From 0 the first try is 15004, from 15010 it is 15011, and
        // from 15044 it wraps to 15004.
        const std::uint16_t port = create->local.port;
        create->local.port = (port >= kFirstCheckPort - 1 && port < kLastCheckPort)
                                 ? static_cast<std::uint16_t>(port + 1)
                                 : kFirstCheckPort;
        // An occupied port moves on to the next one, but a lack of resources would hit every port
        // alike, so that error ends the loop.
        outcome = netc_createSock(create, opt);
        if (!isNetcError(outcome) || outcome == NETC_ERR_RESOURCES) {
            break;
        }
    }
    return static_cast<std::int32_t>(outcome);
}

std::int32_t check_port(std::uint32_t sock, const netc_endpoint& server, netc_endpoint& mapped,
                        std::int32_t variant) {
    // The same state must go to the request and to the response check, which is how the answer is
    // matched to this request.
    portchecker_ctx state{};
    if (portchecker_send_request(&state, sock, &server, variant) != 0) {
        return -1;
    }
    std::uint8_t buffer[kPortCheckBufferBytes];
    netc_endpoint from{};
    const std::uint32_t received = netc_recvUdp(sock, buffer, sizeof(buffer), &from, kPortCheckTimeoutMs);
    if (isNetcError(received)) {
        return -1;
    }
    netc_endpoint answer{};
    if (portchecker_check_response(&state, buffer, received, &server, &answer, variant) != 0) {
        return -1;
    }
    // Written only after the answer passed the check, so on failure the caller's `mapped` keeps
    // its old content.
    mapped = answer;
    return 0;
}

void QLEnvChecker::check_reachability(QLEnvResult& result, const QLEnvParam* param) {
    result = QLEnvResult{-1, 0};
    if (param == nullptr || param->uri.empty()) {
        return;
    }
    std::string body;
    const std::int32_t answer = qlt_http_get(param->uri, {}, body, nullptr, kHttpTimeoutMs);
    // Error 0 means that the check ran, not that the endpoint answered: a time-out is a valid
    // result with value 0.
    result = QLEnvResult{0, answer == 0 ? 1 : 0};
}

void QLEnvChecker::check_upnp_availability(QLEnvResult& result, const QLEnvParam* param) {
    result = QLEnvResult{-1, 0};
    if (param == nullptr || param->address1.empty()) {
        return;
    }
    const std::optional<netc_addr> destination = resolve(param->address1, NETC_AF_INET4);
    if (!destination) {
        return;
    }
    std::unique_ptr<IQLEnvPortMapper> mapper = m_gateway->setup(*destination);
    if (!mapper) {
        return;
    }
    const bool mapped = mapper->addPortMapping(kUpnpMappedPort);
    mapper.reset();  // removes the mapping again
    result = QLEnvResult{0, mapped ? 1 : 0};
}

// Compares the external ports the servers report for two or three local sockets opened one after
// another. Any failure up to the closing of the second socket leaves (-1, 4); later ones only
// affect the prediction.
void QLEnvChecker::check_nat_type(QLEnvResult& result, const QLEnvParam* param) {
    result = QLEnvResult{-1, 4};
    const std::string host1 =
        param != nullptr && !param->address1.empty() ? param->address1 : defaultPortCheckServer1();
    const std::string host2 =
        param != nullptr && !param->address2.empty() ? param->address2 : defaultPortCheckServer2();
    const std::optional<netc_addr> address1 = resolve(host1, NETC_AF_ANY);
    if (!address1) {
        return;
    }
    const std::optional<netc_addr> address2 = resolve(host2, NETC_AF_ANY);
    if (!address2) {
        return;
    }
    const netc_endpoint server1{kPortCheckServerPort, *address1};
    const netc_endpoint server2{kPortCheckServerPort, *address2};

    // `create` is shared by all the sockets below, because its port carries over and gives each
    // one the next local port.
    netc_sock_create create{};
    create.local.addr.family = address1->family;
    const netc_sock_opt options{};

    // A: towards both servers, which tells whether the mapping depends on the destination.
    const std::int32_t sock_a = create_sock_with_next_port(&create, &options);
    if (sock_a < 0) {
        return;
    }
    netc_endpoint m1{};
    netc_endpoint m2{};
    // Both exchanges must use one socket: with the same local port, a difference between `m1` and
    // `m2` can only come from the destination.
    if (check_port(static_cast<std::uint32_t>(sock_a), server1, m1, PORTCHECK_VARIANT_PORT) != 0 ||
        check_port(static_cast<std::uint32_t>(sock_a), server2, m2, PORTCHECK_VARIANT_PORT) != 0) {
        closeSock(sock_a);
        return;
    }
    if (!closeSock(sock_a)) {
        return;
    }
    // B: the next local port towards server 2, which tells how the NAT allocates.
    const std::int32_t sock_b = create_sock_with_next_port(&create, &options);
    if (sock_b < 0) {
        return;
    }
    netc_endpoint m3{};
    if (check_port(static_cast<std::uint32_t>(sock_b), server2, m3, PORTCHECK_VARIANT_PORT) != 0) {
        closeSock(sock_b);
        return;
    }
    if (!closeSock(sock_b)) {
        return;
    }
    result.error = 0;
    // The external port stayed the same although the local port changed. This 4 comes with error
    // 0, which tells it apart from the failure record.
    if (m3.port == m2.port) {
        result.value = 4;
        return;
    }
    bool predictable = true;
    // The subtraction is unsigned, so a step backwards also counts as a jump. With `m2` at 40000,
    // an `m3` of 40002 is a step of 2 and needs no third socket; 40010 gives 10, and 39999 wraps
    // to 4294967295.
    if (static_cast<std::uint32_t>(m3.port) - static_cast<std::uint32_t>(m2.port) >= 3u) {
        // A jump: one more socket shows whether the jumps are steady.
        const std::int32_t sock_c = create_sock_with_next_port(&create, &options);
        if (sock_c < 0) {
            predictable = false;
        } else {
            netc_endpoint m4{};
            // Predictable here means that the third socket landed 0 to 2 ports above the second:
            // after an `m3` of 40010, 40011 passes and 40020 does not.
            predictable =
                check_port(static_cast<std::uint32_t>(sock_c), server2, m4, PORTCHECK_VARIANT_PORT) == 0 &&
                static_cast<std::uint32_t>(m4.port) - static_cast<std::uint32_t>(m3.port) < 3u;
            closeSock(sock_c);
        }
    }
    // The destination picks the pair, 0 and 1 or 2 and 3, and the prediction picks the value
    // within it.
    if (m1.port == m2.port) {
        result.value = predictable ? 0 : 1;
    } else {
        result.value = predictable ? 2 : 3;
    }
}

void QLEnvChecker::check_network_performance(QLEnvResult& result, const QLEnvParam* param) {
    result = QLEnvResult{-1, -1};
    if (param == nullptr || param->uri.empty()) {
        return;
    }
    const std::uint64_t sent_ms = now();
    const std::string url =
        param->uri + "?seq=" + std::to_string(param->sequence) + "&send_time=" + std::to_string(sent_ms);
    std::string body;
    if (qlt_http_get(url, {}, body, nullptr, kHttpTimeoutMs) != 0) {
        return;
    }
    const std::uint64_t answered_ms = now();

    picojson::value root;
    if (!picojson::parse(root, body).empty() || !root.is<picojson::object>()) {
        return;
    }
    const picojson::object& fields = root.get<picojson::object>();
    const auto number = [&fields](const char* name) -> std::optional<std::int64_t> {
        const auto found = fields.find(name);
        return found == fields.end() ? std::nullopt : truncatedInteger(found->second);
    };
    const std::optional<std::int64_t> seq = number("seq");
    const std::optional<std::int64_t> parse_time = number("parse_time");
    const std::optional<std::int64_t> recv_time = number("recv_time");
    // The echoed sequence is compared by its low 32 bits, so a server that returns -1 as
    // 4294967295 still matches. An answer to another request is dropped.
    if (!seq || !parse_time || !recv_time ||
        static_cast<std::int32_t>(static_cast<std::uint32_t>(*seq)) != param->sequence) {
        return;
    }
    // The server's own time between receiving and answering is not the line's.
    const std::int64_t processing = *parse_time - *recv_time;
    // Each clock is subtracted only from itself, so the two need not agree. Sent at 1000, answered
    // at 1080, received at 500 and parsed at 530 gives 80 - 30 = 50 ms.
    const std::int64_t delay = static_cast<std::int64_t>(answered_ms - sent_ms) - processing;
    if (processing >= 0 && delay >= 0 && delay <= kMaxLineDelayMs) {
        result = QLEnvResult{0, static_cast<std::int32_t>(delay)};
    }
}

void QLEnvChecker::check_cpu_performance(QLEnvResult& result, const QLEnvParam* /*param*/) {
    result = QLEnvResult{-1, -1};
    std::unique_ptr<Botan::BlockCipher> cipher;
    std::vector<std::uint8_t> key;
    try {
        cipher = Botan::BlockCipher::create("AES-128");
        key = Botan::hex_decode(kCpuKeyHex);
    } catch (const std::exception&) {
        return;
    }
    if (!cipher || key.size() != 16) {
        return;
    }
    std::vector<std::uint8_t> data;
    data.reserve(kCpuPlainBlock.size() * kCpuBlocks);
    for (std::size_t block = 0; block < kCpuBlocks; ++block) {
        data.insert(data.end(), kCpuPlainBlock.begin(), kCpuPlainBlock.end());
    }

    // Read after the buffers are built, so the preparation is not measured.
    const std::uint64_t start = now();
    std::uint32_t counter = 0;
    try {
        for (int cycle = 0; cycle < kCpuCycles; ++cycle) {
            // The limit is tested between cycles only, so a cycle that has begun runs to its end
            // and the elapsed time may exceed 5000 ms. Stopping after at least one cycle still
            // reports success with the time spent so far.
            if (now() - start >= kCpuLimitMs) {
                if (cycle == 0) {
                    return;
                }
                break;
            }
            for (std::uint32_t i = 0; i < 500; ++i) {
                const std::uint32_t step = counter + i;
                key[0] = byteOf(key[0] + step);
                key[1] = byteOf(key[1] + 15u * step);
                key[2] = byteOf(key[2] - 61u * step);
                addToDataBytes(data, step);
                // Setting the key on each pass makes the key schedule part of the load: a full
                // cycle costs 1000 schedules and 24000 blocks, worked in place.
                cipher->set_key(key);
                cipher->encrypt_n(data.data(), data.data(), kCpuBlocks);
            }
            for (std::uint32_t j = 0; j < 500; ++j) {
                // For `counter` and `j` both 0, the key byte and the four data bytes move by -12,
                // which is 244 modulo 256. Key and data therefore differ from the encrypting half,
                // and decryption does not restore the earlier text.
                key[0] = byteOf(key[0] + counter - 12u + j);
                key[1] = byteOf(key[1] + 15u * counter + 76u + 15u * j);
                key[2] = byteOf(key[2] + 220u - 61u * counter - 61u * j);
                addToDataBytes(data, counter - 12u + j);
                cipher->set_key(key);
                cipher->decrypt_n(data.data(), data.data(), kCpuBlocks);
            }
            counter += 1000;
        }
    } catch (const std::exception&) {
        return;
    }
    result = QLEnvResult{0, static_cast<std::int32_t>(now() - start)};
}

void QLEnvChecker::log_ipv4addr(QLEnvResult& result) {
    result = QLEnvResult{-1, 0};
    const std::optional<netc_addr> address = resolve(defaultPortCheckServer1(), NETC_AF_ANY);
    if (!address) {
        return;
    }
    const netc_endpoint server{kPortCheckServerPort, *address};
    netc_sock_create create{};
    create.local.addr.family = address->family;
    const netc_sock_opt options{};
    const std::int32_t sock = create_sock_with_next_port(&create, &options);
    if (sock < 0) {
        return;
    }
    netc_endpoint mapped{};
    if (check_port(static_cast<std::uint32_t>(sock), server, mapped, PORTCHECK_VARIANT_ADDRESS) != 0) {
        closeSock(sock);
        return;
    }
    // Set before formatting and closing, so a later failure gives (-1, 1): the server answered but
    // the check did not finish.
    result.value = 1;
    char text[kLogAddressTextBytes] = {0};
    if (netc_ntop(&mapped.addr, text, sizeof(text)) != 0) {
        closeSock(sock);  // the socket is ours either way; only the record keeps the failure
        return;
    }
    VELTRANO::addILog(
        "IPv4",
        std::map<std::string, std::string>{
            {"addr", text}, {"possibly NAT64", address->family == NETC_AF_INET6 ? "true" : "false"}},
        VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::INFO);
    if (closeSock(sock)) {
        result.error = 0;
    }
}

void QLEnvChecker::log_ipv6addr(QLEnvResult& result) {
    result = QLEnvResult{-1, 0};
    for (std::int32_t index = 1; index <= kIpv6Interfaces; ++index) {
        netc_local_addr found[kIpv6PerInterface]{};
        const std::uint32_t count = netc_getLocalAddr(index, NETC_AF_INET6, found, kIpv6PerInterface);
        // An unused index or an interface without IPv6 is normal, so the walk goes on.
        if (isNetcError(count) || count == 0) {
            continue;
        }
        result.value = 1;
        // The second bound keeps the loop inside `found` even if the reported count is larger than
        // the array.
        for (std::uint32_t n = 0; n < count && n < kIpv6PerInterface; ++n) {
            netc_addr address = found[n].addr;
            if (address.family != NETC_AF_INET6) {
                continue;
            }
            static constexpr std::uint8_t kLinkLocal[8] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0};
            // Compares the first 8 bytes, so fe80::1 is skipped. Value is already 1 by then, even
            // if the interface has no other address.
            if (std::memcmp(address.addr, kLinkLocal, sizeof(kLinkLocal)) == 0) {
                continue;
            }
            // The host part stays out of the log.
            address.addr[15] = 0;
            char text[kLogAddressTextBytes] = {0};
            if (netc_ntop(&address, text, sizeof(text)) != 0) {
                // Formatting failure ends the walk with error -1, though addresses logged before
                // it stay logged.
                return;
            }
            VELTRANO::addILog(
                "IPv6",
                std::map<std::string, std::string>{{"netc_if", std::to_string(index)}, {"addr", text}},
                VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::INFO);
        }
    }
    result.error = 0;
}

}  // namespace qlenv
