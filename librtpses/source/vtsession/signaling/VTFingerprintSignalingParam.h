#pragma once

#include "IVTSignalingParam.h"

#include <memory>
#include <string>
#include <utility>

namespace VELTRANO::Signaling {

/** The fingerprint of the certificate a member presents in the DTLS handshake: kind "fingerprint".
 *  The text is SHA-256 as upper-case hexadecimal byte pairs joined by ":". */
class VTFingerprintSignalingParam final : public IVTSignalingParam,
                                          public std::enable_shared_from_this<IVTSignalingParam> {
public:
    static constexpr const char* kParamType = "fingerprint";

    VTFingerprintSignalingParam() : IVTSignalingParam(kParamType) {}
    explicit VTFingerprintSignalingParam(std::string fingerprint)
        : IVTSignalingParam(kParamType), fingerprintString(std::move(fingerprint)) {}
    ~VTFingerprintSignalingParam() override = default;
    VTFingerprintSignalingParam(const VTFingerprintSignalingParam&) = default;
    VTFingerprintSignalingParam(VTFingerprintSignalingParam&&) = default;
    VTFingerprintSignalingParam& operator=(const VTFingerprintSignalingParam&) = delete;
    VTFingerprintSignalingParam& operator=(VTFingerprintSignalingParam&&) = delete;

    /** {"paramType", "signalingId", "fingerprintString"} in this order. */
    bool getParamJsonString(std::string& out) const override;
    /** Reset: the text empty. */
    bool setParamFromJson(const std::string& json) override;

    std::string fingerprintString;
};

}  // namespace VELTRANO::Signaling
