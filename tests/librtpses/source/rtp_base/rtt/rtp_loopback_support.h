#pragma once

// Small helpers shared by the RTP core, RTCP manager, audio session and session IO tests and the
// session benchmark: free loopback ports, 127.0.0.x addresses and members, big-endian words.

#include <netc.h>
#include <rtp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace rtp_loopback {

/** A UDP port on 127.0.0.<last> that was free a moment ago (the RTP core wants non-zero ports). */
inline uint16_t freePort(uint8_t last) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u | last);
    socklen_t size = sizeof(local);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0;
    close(fd);
    return bound ? ntohs(local.sin_port) : 0;
}

/** 127.0.0.<last>. */
inline netc_addr loopbackAddr(uint8_t last) {
    netc_addr addr{};
    addr.family = NETC_AF_INET4;
    addr.addr[0] = 127;
    addr.addr[3] = last;
    return addr;
}

/** A member at 127.0.0.<last> with the given ports. */
inline RTP_MEMBER_PRM loopbackMember(uint8_t last, uint16_t rtp_port, uint16_t rtcp_port) {
    RTP_MEMBER_PRM member{};
    member.family = NETC_AF_INET4;
    member.addr[0] = 127;
    member.addr[3] = last;
    member.rtp_port = rtp_port;
    member.rtcp_port = rtcp_port;
    return member;
}

inline uint32_t load32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline void store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace rtp_loopback
