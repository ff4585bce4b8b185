/*
 * Hands out a new, empty forwarder on each getInstance, while every call made through it looks the
 * process-wide client up afresh. A forwarder therefore stays usable after that client was ended:
 * its next call makes a new one.
 */
#include "VTRoomP2PClientSelector.h"

#include "VTRoomP2PClientNSGM.h"

namespace VELTRANO {

std::shared_ptr<IVTRoomP2PClient> IVTRoomP2PClient::getInstance() {
    return std::make_shared<VTRoomP2PClientSelector>();
}

void VTRoomP2PClientSelector::setParam(const P2PClientParam& param) {
    VTRoomP2PClientNSGM::getP2PClinetNSGMInstance()->setParam(param);
}

int32_t VTRoomP2PClientSelector::requestP2PConnection(
    const P2PConnectionParam& param, const std::shared_ptr<IVTRoomP2PResultCallback>& callback) {
    return VTRoomP2PClientNSGM::getP2PClinetNSGMInstance()->requestP2PConnection(param, callback);
}

int32_t VTRoomP2PClientSelector::cancelP2PConnection(int32_t requestId) {
    return VTRoomP2PClientNSGM::getP2PClinetNSGMInstance()->cancelP2PConnection(requestId);
}

}  // namespace VELTRANO
