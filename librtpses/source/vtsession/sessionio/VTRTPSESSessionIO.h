#pragma once

#include "IVTSessionIO.h"
#include "IVTSessionRecv.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct rtp_aud_obj;

namespace VELTRANO::Session {

/**
 * The DTLS endpoint's datagram path on a member's media socket. What it sends leaves without SRTP
 * next to the member's RTP and RTCP (rtp_aud_SendNonRtpData, direct); what the member's audio session
 * receives from the member's address that is not RTP or RTCP comes back through the IO list
 * (VTRTPSES_unknown_data_recvfunc) to the receiver registered here.
 *
 * Lock order: the IO list lock, then the DTLS endpoint lock, then this IO's binding lock; the binding
 * lock is held while a datagram is being sent, so that unbinding waits for a send in progress and no
 * send reaches an audio object after it was unbound.
 */
class VTRTPSESSessionIO final : public IVTSessionIO, public std::enable_shared_from_this<VTRTPSESSessionIO> {
    struct PassKey {
        explicit PassKey() = default;
    };

public:
    /** A new, unbound session IO. Any thread. */
    static std::shared_ptr<VTRTPSESSessionIO> getInstance();

    explicit VTRTPSESSessionIO(PassKey /*key*/) {}
    /** Leaves the IO list; waits while a datagram is being delivered. */
    ~VTRTPSESSessionIO() override;
    VTRTPSESSessionIO(const VTRTPSESSessionIO&) = delete;
    VTRTPSESSessionIO& operator=(const VTRTPSESSessionIO&) = delete;
    VTRTPSESSessionIO(VTRTPSESSessionIO&&) = delete;
    VTRTPSESSessionIO& operator=(VTRTPSESSessionIO&&) = delete;

    /**
     * Binds the IO to the member's audio session (not owned; it must stay valid until the IO is unbound,
     * see VTRTPSESIOList::delFrom_RTP_AUD_OBJ) and enters the IO in the IO list once. Null unbinds and
     * leaves the list. Engine thread; waits while a datagram is being delivered. A failure to enter the
     * list is swallowed: the IO then sends but receives nothing.
     */
    void setRtpAudObj(rtp_aud_obj* aud);

    /**
     * Sends one datagram to the member at once on the caller's thread. Any thread. The bytes belong to
     * the caller. @return 0 when unbound or for an empty datagram (nothing sent), else the result of
     * rtp_aud_SendNonRtpData: the bytes sent or an 0xFAAA.... code.
     */
    uint32_t sendData(const std::vector<uint8_t>& data) override;

    /** Sets the receiver (held weakly). Any thread. @return true. */
    bool setRecvData(std::weak_ptr<IVTSessionRecv> receiver) override;

    /**
     * Hands a copy of one received datagram to the receiver. The member's receive thread, under the IO
     * list lock. `data` belongs to the caller for the call. @return false when the receiver is gone
     * (the datagram is dropped), true otherwise.
     */
    bool notifyNonRTPDataArrived(const uint8_t* data, uint32_t length);

    /** Whether the IO is bound to `aud` (never true for null). Any thread. */
    bool isBoundTo(const rtp_aud_obj* aud) const;

    /** Drops the binding without touching the IO list (the list's own removal). Waits for a send. */
    void unbind();

private:
    mutable std::mutex m_bindingMutex;
    rtp_aud_obj* m_aud = nullptr;

    std::mutex m_receiverMutex;
    std::weak_ptr<IVTSessionRecv> m_receiver;
};

}  // namespace VELTRANO::Session
