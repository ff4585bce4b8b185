#pragma once

#include "QLEnvGateway.h"
#include "QLEnvResult.h"

#include <netc.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

/*
 * The environment checker's measurements: reachability of the IPv4 and IPv6 endpoints, a UPnP port
 * mapping on the gateway, the NAT type seen by two port-check servers, the delay of the line to the
 * line-speed endpoint and a CPU benchmark, plus two functions that write the public IPv4 address and the
 * IPv6 addresses to the internal log.
 *
 * Every check blocks until it has its answer or its time-outs have passed (1000 ms per port check, 5000
 * ms per HTTP request) and reports only through the result record: it first sets the record to its
 * failure form and changes it only on success. Sockets, buffers and port-check states are local to each
 * call, so checks may run on several threads at once. The socket layer must be running (netc_initModule).
 */
namespace qlenv {

/** A monotonic clock in milliseconds. */
using QLEnvClock = std::function<std::uint64_t()>;

/** The steady clock in whole milliseconds. */
std::uint64_t steadyClockMs();

inline constexpr std::uint16_t kFirstCheckPort = 15004;
inline constexpr std::uint16_t kLastCheckPort = 15044;
inline constexpr std::uint16_t kUpnpMappedPort = 15004;
inline constexpr std::int32_t kPortCheckTimeoutMs = 1000;
inline constexpr std::uint32_t kHttpTimeoutMs = 5000;
inline constexpr std::int32_t kMaxLineDelayMs = 10000;
inline constexpr int kCpuCycles = 100;
inline constexpr std::uint64_t kCpuLimitMs = 5000;

/** The AES-128 example of FIPS-197 Appendix C.1: the key (hex) and the plaintext block. */
inline constexpr const char* kCpuKeyHex = "000102030405060708090a0b0c0d0e0f";
inline constexpr std::array<std::uint8_t, 16> kCpuPlainBlock = {
    0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
inline constexpr std::size_t kCpuBlocks = 24;

class QLEnvChecker {
public:
    /** `clock` null: the steady clock; `gateway` null: no gateway (the UPnP check fails). */
    explicit QLEnvChecker(QLEnvClock clock = nullptr, std::shared_ptr<IQLEnvGateway> gateway = nullptr);
    virtual ~QLEnvChecker() = default;
    QLEnvChecker(const QLEnvChecker&) = delete;
    QLEnvChecker& operator=(const QLEnvChecker&) = delete;
    QLEnvChecker(QLEnvChecker&&) = delete;
    QLEnvChecker& operator=(QLEnvChecker&&) = delete;

    /** GET of the URI: (0, 1) on HTTP 200, (0, 0) on any other answer or none; (-1, 0) without a URI. */
    virtual void check_reachability(QLEnvResult& result, const QLEnvParam* param);
    /** Maps port 15004 on the gateway towards `address1`: (0, 1) mapped, (0, 0) refused, (-1, 0) no
     *  gateway or no destination. Every mapping made is removed before it returns. */
    virtual void check_upnp_availability(QLEnvResult& result, const QLEnvParam* param);
    /** NAT type 0 to 4 from the port-check servers (`address1`, `address2`, or the built-in ones when
     *  the parameter is null or a text empty); (-1, 4) on failure. */
    virtual void check_nat_type(QLEnvResult& result, const QLEnvParam* param);
    /** One timed request to the line-speed endpoint: (0, delay ms 0..10000), else (-1, -1). */
    virtual void check_network_performance(QLEnvResult& result, const QLEnvParam* param);
    /** The AES-128 benchmark: (0, elapsed ms), or (-1, -1) when 5 s pass before the first cycle. */
    virtual void check_cpu_performance(QLEnvResult& result, const QLEnvParam* param);

    /** Logs the public IPv4 address as the first built-in port-check server sees it. (-1, 0), value 1
     *  once the server answered, error 0 once the socket was closed. */
    void log_ipv4addr(QLEnvResult& result);
    /** Logs the IPv6 addresses of interfaces 1 to 20, link-local ones skipped, the last byte zeroed.
     *  Value 1 when an interface has an IPv6 address; error 0 after every interface was walked. */
    void log_ipv6addr(QLEnvResult& result);

protected:
    std::uint64_t now() const { return m_clock(); }

private:
    QLEnvClock m_clock;
    std::shared_ptr<IQLEnvGateway> m_gateway;
};

/** The process-wide checker the environment checker's worker uses; made on first use. */
QLEnvChecker& checker_instance();

/**
 * Opens a UDP socket on the next local check port: `create->local.port` moves from p to p + 1 for p in
 * 15003..15043 and to 15004 for any other port, up to 11 attempts; an attempt that succeeds or fails for
 * lack of resources ends the loop. Returns the socket slot, or the socket layer's code of the last
 * attempt (as a negative 32-bit value).
 */
std::int32_t create_sock_with_next_port(netc_sock_create* create, const netc_sock_opt* opt);

/**
 * One port-check exchange on `sock` with `server`: request, one answer within 1000 ms, check. Returns 0
 * with `mapped` filled (the external port; with variant 1 also the address), -1 otherwise.
 */
std::int32_t check_port(std::uint32_t sock, const netc_endpoint& server, netc_endpoint& mapped,
                        std::int32_t variant);

}  // namespace qlenv
