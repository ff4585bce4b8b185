#pragma once

#include <cstdint>
#include <string>

namespace veltrano::test {

struct BoundUdpSocket {
    int fd = -1;        // owned by the caller
    uint16_t port = 0;  // the port it is bound to (the system's choice when asked for 0)
};

/** A close-on-exec UDP socket bound to the numeric `address` and `port` (0: any). Throws
 * std::runtime_error starting with `who` when the address is not numeric or the bind fails. */
BoundUdpSocket bindUdpSocket(const std::string& address, uint16_t port, const std::string& who);

}  // namespace veltrano::test
