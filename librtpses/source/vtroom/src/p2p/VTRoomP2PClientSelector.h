#pragma once

#include "IVTRoomP2PClient.h"

namespace VELTRANO {

/** Forwards every call to the process-wide peer-to-peer client; holds nothing itself. */
class VTRoomP2PClientSelector final : public IVTRoomP2PClient {
public:
    void setParam(const P2PClientParam& param) override;
    int32_t requestP2PConnection(const P2PConnectionParam& param,
                                 const std::shared_ptr<IVTRoomP2PResultCallback>& callback) override;
    int32_t cancelP2PConnection(int32_t requestId) override;
};

}  // namespace VELTRANO
