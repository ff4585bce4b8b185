#pragma once

#include "IVTSessionRecv.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VELTRANO {

/**
 * A datagram path to one remote member: what is sent leaves as one datagram towards the member,
 * what arrives from the member is handed to the registered receiver.
 */
class IVTSessionIO {
public:
    IVTSessionIO() = default;
    IVTSessionIO(const IVTSessionIO&) = delete;
    IVTSessionIO& operator=(const IVTSessionIO&) = delete;
    IVTSessionIO(IVTSessionIO&&) = delete;
    IVTSessionIO& operator=(IVTSessionIO&&) = delete;
    virtual ~IVTSessionIO() = default;

    /**
     * Sends one datagram. Any thread; does not block beyond the socket send. The bytes belong to the
     * caller. Returns an implementation-specific result that callers only log.
     */
    virtual uint32_t sendData(const std::vector<uint8_t>& data) = 0;

    /**
     * Registers the receiver of incoming datagrams (held weakly; a receiver that is gone makes the
     * path drop what arrives). Returns true when the receiver was set.
     */
    virtual bool setRecvData(std::weak_ptr<IVTSessionRecv> receiver) = 0;
};

}  // namespace VELTRANO
