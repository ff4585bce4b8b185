/*
 * Writes the fingerprint text into the parameter's JSON object and reads it back.
 */
#include "VTFingerprintSignalingParam.h"

#include "signaling_param_json_internal.h"

#include <utility>

namespace VELTRANO::Signaling {

bool VTFingerprintSignalingParam::getParamJsonString(std::string& out) const {
    return writeParamJson(*this, out,
                          [](cereal::JSONOutputArchive& archive, const VTFingerprintSignalingParam& copy) {
                              archive(cereal::make_nvp("fingerprintString", copy.fingerprintString));
                          });
}

bool VTFingerprintSignalingParam::setParamFromJson(const std::string& json) {
    std::string fingerprint;
    const bool isRead = readParamJson(json, [&fingerprint](const picojson::object& object) {
        return SignalingJson::readString(object, "fingerprintString", fingerprint);
    });
    // A refused text clears an earlier fingerprint instead of keeping it. An empty string member
    // reads successfully too, so only the return value tells the two cases apart.
    fingerprintString = isRead ? std::move(fingerprint) : std::string();
    return isRead;
}

}  // namespace VELTRANO::Signaling
