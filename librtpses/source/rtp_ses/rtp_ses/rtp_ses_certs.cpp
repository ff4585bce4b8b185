/*
 * Supplies a session with its certificates: a periodic creator is built first, its current set is
 * then moved into the session object, and that set can be cleared again. Taking certificates goes
 * through obj->cert_creator, so the creator must be in place by then. Test overrides are read only
 * while a creator is built and do not alter an existing one.
 */
#include "rtp_ses_room_internal.h"

#include <vtinternallog.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <vector>

namespace {

using VELTRANO::IVTInternalLog;
using VELTRANO::Cert::VTCertificate;
using VELTRANO::Cert::VTPeriodicCertCreator;

constexpr std::chrono::milliseconds kFirstSetWait{150 * 100};

// Zero means no override, and each value is tested on its own: storing 2048 and 0 changes the key
// size but keeps the default count.
std::atomic<uint32_t> g_test_key_bits{0};
std::atomic<uint32_t> g_test_num_certs{0};

}  // namespace

void rtp_ses_test_SetCertCreatorParams(uint32_t key_bits, uint32_t num_certs) {
    g_test_key_bits.store(key_bits);
    g_test_num_certs.store(num_certs);
}

std::unique_ptr<VTPeriodicCertCreator> rtp_ses_make_cert_creator(
    const std::shared_ptr<RTP_SES_CN_PROVIDER>& provider) {
    const uint32_t key_bits = g_test_key_bits.load();
    const uint32_t num_certs = g_test_num_certs.load();
    try {
        return std::make_unique<VTPeriodicCertCreator>(
            provider, VTPeriodicCertCreator::kSystemIntervalSeconds,
            num_certs != 0 ? num_certs : VTPeriodicCertCreator::kSystemNumCerts,
            key_bits != 0 ? key_bits : VELTRANO::Cert::kCertRsaKeyBits);
    } catch (const std::exception& e) {
        VELTRANO::addILog("RTP-SES certificate creator not started", {{"error", std::string(e.what())}},
                          IVTInternalLog::OTHER, IVTInternalLog::ERR);
        // Standard exceptions end here as null, which the caller has to check.
        return nullptr;
    }
}

bool rtp_ses_take_current_certs(RTP_SES_OBJ* obj) {
    std::vector<VTCertificate> current;
    obj->cert_creator->getCurrentCerts(current, kFirstSetWait);
    // All or nothing: on a wrong count obj->certs stays untouched and the partial set is cleared.
    if (current.size() != obj->certs.size()) {
        VELTRANO::addILog("vtroom_event_enter_room getCurrentCerts failed.",
                          {{"size", static_cast<int32_t>(current.size())}}, IVTInternalLog::OTHER,
                          IVTInternalLog::ERR);
        for (VTCertificate& cert : current) {
            cert.clear();
        }
        return false;
    }
    obj->certs[0] = std::move(current[0]);
    obj->certs[1] = std::move(current[1]);
    return true;
}

void rtp_ses_clear_certs(RTP_SES_OBJ* obj) {
    for (VTCertificate& cert : obj->certs) {
        cert.clear();
    }
}
