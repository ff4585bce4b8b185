#pragma once

#include <netc.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace VELTRANO::TestRoom {

/**
 * A UDP port that was free on every address when the system chose it, bound on 127.0.0.1 while the
 * object lives. Meanwhile no other socket of any process takes the port with a wildcard bind (nor on
 * 127.0.0.1), and the system gives it to no bind of port 0; a bind of the same port on another loopback
 * address (127.0.0.2, 127.0.0.3) still succeeds. Port 0 when the system gave none.
 */
class LoopbackPortHold final {
public:
    LoopbackPortHold();
    ~LoopbackPortHold();
    LoopbackPortHold(LoopbackPortHold&& other) noexcept;
    LoopbackPortHold& operator=(LoopbackPortHold&& other) noexcept;
    LoopbackPortHold(const LoopbackPortHold&) = delete;
    LoopbackPortHold& operator=(const LoopbackPortHold&) = delete;

    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

/**
 * Two distinct UDP ports of 127.0.0.1, held as long as the pair lives: an engine binds them on other
 * loopback addresses while held; let go, they are free for an engine to bind on 127.0.0.1 itself. Empty
 * when the system gives none.
 */
std::optional<std::pair<LoopbackPortHold, LoopbackPortHold>> holdFreeLoopbackPortPair();

/** 127.0.0.`host` (1 unless said otherwise) with `port`, as the socket layer spells an endpoint. */
netc_endpoint loopbackEndpoint(uint8_t host, uint16_t port);

}  // namespace VELTRANO::TestRoom
