#pragma once

#include "VTDtlsStartSessionParam.h"

#include <IVTSessionIO.h>

#include <botan/secmem.h>

#include <cstddef>
#include <string>

namespace VELTRANO::DTLS {

/** A DTLS endpoint as the DTLS-SRTP session sees it. */
class IVTDtlsIf : public IVTSessionIO {
public:
    ~IVTDtlsIf() override = default;

    /** Starts one handshake. Returns false when not idle, when the session IO is gone or when the own
     *  certificate cannot be loaded; the notification then never runs. */
    virtual bool startSession(const VTDtlsStartSessionParam& param) = 0;

    /** Ends the session; returns after the worker has reported its outcome, except when called from
     *  within the endpoint's own callbacks. Always true. */
    virtual bool endSession() = 0;

    /** RFC 5705 exporter of the active channel into out (secure memory, replaced). False without an
     *  established channel or on a library error (out then untouched). */
    virtual bool exportKeyMaterial(const std::string& label, const std::string& context,
                                   Botan::secure_vector<uint8_t>& out, size_t length) = 0;

    virtual bool isClientMode() const = 0;
    virtual bool isEstablished() const = 0;
};

}  // namespace VELTRANO::DTLS
