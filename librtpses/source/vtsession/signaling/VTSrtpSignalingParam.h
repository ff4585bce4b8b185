#pragma once

#include "IVTSignalingParam.h"

#include <cstdint>
#include <memory>
#include <string>

namespace VELTRANO::Signaling {

/** The SRTP protection profile a member wants: kind "srtp". Each selector is a signed 32-bit integer
 *  on the wire; a peer may send any value, which the enums hold as it came. */
class VTSrtpSignalingParam final : public IVTSignalingParam,
                                   public std::enable_shared_from_this<IVTSignalingParam> {
public:
    static constexpr const char* kParamType = "srtp";

    enum class CipherType : int32_t {
        aes128CounterMode = 1,  // the only cipher there is
    };
    enum class AuthType : int32_t {
        none = 0,  // no authentication tag on RTP
    };
    enum class RCCmType : int32_t {
        rocAfterPayload = 4,  // the rollover counter travels after the payload
    };

    /** The selectors the parameter is reset to before it is read. */
    static constexpr CipherType kResetCipher = CipherType::aes128CounterMode;
    static constexpr AuthType kResetAuth = AuthType::none;
    static constexpr RCCmType kResetRccm = RCCmType::rocAfterPayload;

    VTSrtpSignalingParam() : IVTSignalingParam(kParamType) {}
    ~VTSrtpSignalingParam() override = default;
    VTSrtpSignalingParam(const VTSrtpSignalingParam&) = default;
    VTSrtpSignalingParam(VTSrtpSignalingParam&&) = default;
    VTSrtpSignalingParam& operator=(const VTSrtpSignalingParam&) = delete;
    VTSrtpSignalingParam& operator=(VTSrtpSignalingParam&&) = delete;

    /** {"paramType", "signalingId", "cipher", "auth", "rccm"} in this order. */
    bool getParamJsonString(std::string& out) const override;
    /** Reset: cipher 1, auth 0, rccm 4. */
    bool setParamFromJson(const std::string& json) override;

    // Not chosen at construction: the sender fills them before use, setParamFromJson on receipt.
    CipherType cipher{};
    AuthType auth{};
    RCCmType rccm{};
};

}  // namespace VELTRANO::Signaling
