/*
 * Carries datagrams between one audio session and one receiver, with a separate mutex for each
 * direction. Outgoing bytes go through sendData to the bound audio object, and incoming ones
 * through notifyNonRTPDataArrived to the receiver. Binding goes hand in hand with membership of
 * the IO list, which the destructor also ends.
 */
#include "VTRTPSESSessionIO.h"

#include "VTRTPSESIOList.h"

#include <rtp_aud.h>

namespace VELTRANO::Session {

std::shared_ptr<VTRTPSESSessionIO> VTRTPSESSessionIO::getInstance() {
    return std::make_shared<VTRTPSESSessionIO>(PassKey{});
}

VTRTPSESSessionIO::~VTRTPSESSessionIO() {
    VTRTPSESIOList::getSingletonInst().del(this);
}

void VTRTPSESSessionIO::setRtpAudObj(rtp_aud_obj* aud) {
    if (aud == nullptr) {
        VTRTPSESIOList::getSingletonInst().del(this);
        unbind();
        return;
    }
    {
        // Released before add(), because the IO list lock comes before the binding lock in the
        // lock order.
        const std::lock_guard<std::mutex> lock(m_bindingMutex);
        m_aud = aud;
    }
    (void)VTRTPSESIOList::getSingletonInst().add(shared_from_this());
}

void VTRTPSESSessionIO::unbind() {
    const std::lock_guard<std::mutex> lock(m_bindingMutex);
    m_aud = nullptr;
}

bool VTRTPSESSessionIO::isBoundTo(const rtp_aud_obj* aud) const {
    const std::lock_guard<std::mutex> lock(m_bindingMutex);
    return aud != nullptr && m_aud == aud;
}

uint32_t VTRTPSESSessionIO::sendData(const std::vector<uint8_t>& data) {
    // The upper bound keeps the cast below from truncating: 4294967301 bytes would otherwise go
    // out as 5.
    if (data.empty() || data.size() > UINT32_MAX) {
        return 0;
    }
    // Held across the send: an unbind (audio session closing) waits until this datagram is out.
    const std::lock_guard<std::mutex> lock(m_bindingMutex);
    if (m_aud == nullptr) {
        return 0;
    }
    return rtp_aud_SendNonRtpData(m_aud, data.data(), static_cast<uint32_t>(data.size()), 1);
}

bool VTRTPSESSessionIO::setRecvData(std::weak_ptr<IVTSessionRecv> receiver) {
    const std::lock_guard<std::mutex> lock(m_receiverMutex);
    m_receiver = std::move(receiver);
    return true;
}

bool VTRTPSESSessionIO::notifyNonRTPDataArrived(const uint8_t* data, uint32_t length) {
    std::shared_ptr<IVTSessionRecv> receiver;
    {
        const std::lock_guard<std::mutex> lock(m_receiverMutex);
        // The strong pointer keeps the receiver alive during the call, which runs without the
        // mutex so that it may call setRecvData.
        receiver = m_receiver.lock();
    }
    if (!receiver || data == nullptr) {
        return false;
    }
    try {
        const std::vector<uint8_t> copy(data, data + length);
        (void)receiver->onRecvData(copy);
    } catch (...) {
        // Nothing may escape into the receive thread of the audio session: the datagram is lost.
    }
    return true;
}

}  // namespace VELTRANO::Session
