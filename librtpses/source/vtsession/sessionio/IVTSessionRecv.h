#pragma once

#include <cstdint>
#include <vector>

namespace VELTRANO {

/**
 * Receiver of the datagrams that arrive on a member's datagram path (see IVTSessionIO).
 */
class IVTSessionRecv {
public:
    IVTSessionRecv() = default;
    IVTSessionRecv(const IVTSessionRecv&) = delete;
    IVTSessionRecv& operator=(const IVTSessionRecv&) = delete;
    IVTSessionRecv(IVTSessionRecv&&) = delete;
    IVTSessionRecv& operator=(IVTSessionRecv&&) = delete;
    virtual ~IVTSessionRecv() = default;

    /**
     * One datagram from the member. Called on the thread that receives the member's datagrams,
     * one call at a time per path. The bytes belong to the caller and are valid for the call only.
     * Returns the number of bytes the receiver consumed (0 when it dropped the datagram).
     */
    virtual uint32_t onRecvData(const std::vector<uint8_t>& data) = 0;
};

}  // namespace VELTRANO
