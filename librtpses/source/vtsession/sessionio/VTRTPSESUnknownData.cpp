#include "VTRTPSESUnknownData.h"

#include "VTRTPSESIOList.h"
#include "VTRTPSESSessionIO.h"

namespace VELTRANO::Session {

namespace {

// First-byte ranges of what shares a media socket (RFC 7983 section 7).
constexpr uint8_t kDtlsFirstByteMin = 20;
constexpr uint8_t kDtlsFirstByteMax = 63;

// The DTLS server's keep-open datagram; the endpoint recognises and drops it itself.
constexpr uint8_t kDummy[] = {0x44, 0x4D, 0x59};

}  // namespace

bool VTRTPSES_is_dtls_datagram(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length == 0) {
        return false;
    }
    if (length == sizeof(kDummy) && data[0] == kDummy[0] && data[1] == kDummy[1] && data[2] == kDummy[2]) {
        return true;
    }
    return data[0] >= kDtlsFirstByteMin && data[0] <= kDtlsFirstByteMax;
}

void VTRTPSES_unknown_data_recvfunc(rtp_aud_obj* aud, const uint8_t* data, uint32_t length) {
    if (aud == nullptr || !VTRTPSES_is_dtls_datagram(data, length)) {
        return;
    }
    try {
        (void)VTRTPSESIOList::getSingletonInst().doActionFrom_RTP_AUD_OBJ(
            aud, [data, length](const std::shared_ptr<VTRTPSESSessionIO>& io) {
                (void)io->notifyNonRTPDataArrived(data, length);
            });
    } catch (...) {
        // Called from the audio session's C-style receive loop: nothing may escape; the datagram is lost.
    }
}

}  // namespace VELTRANO::Session
