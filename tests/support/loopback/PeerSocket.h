#pragma once

#include "WaitUntil.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace VELTRANO::TestLoopback {

/**
 * A plain UDP socket of the test on 127.0.0.<last>, port chosen by the system and read back: the far
 * end that a module under test talks to. A failed bind is reported as a test failure.
 */
class PeerSocket {
public:
    explicit PeerSocket(uint8_t last);
    ~PeerSocket();
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;
    PeerSocket(PeerSocket&&) = delete;
    PeerSocket& operator=(PeerSocket&&) = delete;

    uint16_t port() const { return m_port; }

    /** Next datagram within the deadline; empty on time-out. */
    std::vector<uint8_t> receive(std::chrono::milliseconds deadline = kDefaultDeadline) const;

    /** Sends `datagram` to 127.0.0.<last>:`port`; what sendto returned. */
    ssize_t sendTo(uint8_t last, uint16_t port, const std::vector<uint8_t>& datagram) const;

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

}  // namespace VELTRANO::TestLoopback
