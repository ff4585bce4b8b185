/*
 * Carries the three SRTP selectors as plain JSON numbers and reads them back as a set, all from
 * one text or all reset.
 */
#include "VTSrtpSignalingParam.h"

#include "signaling_param_json_internal.h"

namespace VELTRANO::Signaling {
namespace {

template <class Enum>
bool readSelector(const picojson::object& object, const std::string& key, Enum& out) {
    int32_t value = 0;
    if (!SignalingJson::readInt32(object, key, value)) {
        return false;
    }
    // The enums fix int32_t as their underlying type, so the cast is defined for every value read:
    // a 7 without an enumerator stays 7.
    out = static_cast<Enum>(value);
    return true;
}

}  // namespace

bool VTSrtpSignalingParam::getParamJsonString(std::string& out) const {
    return writeParamJson(*this, out,
                          [](cereal::JSONOutputArchive& archive, const VTSrtpSignalingParam& copy) {
                              archive(cereal::make_nvp("cipher", static_cast<int32_t>(copy.cipher)),
                                      cereal::make_nvp("auth", static_cast<int32_t>(copy.auth)),
                                      cereal::make_nvp("rccm", static_cast<int32_t>(copy.rccm)));
                          });
}

bool VTSrtpSignalingParam::setParamFromJson(const std::string& json) {
    CipherType readCipher = kResetCipher;
    AuthType readAuth = kResetAuth;
    RCCmType readRccm = kResetRccm;
    const bool isRead = readParamJson(json, [&](const picojson::object& object) {
        return readSelector(object, "cipher", readCipher) && readSelector(object, "auth", readAuth) &&
               readSelector(object, "rccm", readRccm);
    });
    // The locals may have changed before a later member failed: with cipher 7 and no auth,
    // readCipher is already 7. So isRead decides for all three, and that text gives 1, 0, 4.
    cipher = isRead ? readCipher : kResetCipher;
    auth = isRead ? readAuth : kResetAuth;
    rccm = isRead ? readRccm : kResetRccm;
    return isRead;
}

}  // namespace VELTRANO::Signaling
