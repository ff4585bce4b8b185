/*
 * Turns the audio-device parameter into its JSON object and back. Writing works on the private
 * copy that writeParamJson makes. Reading fills a scratch object first and copies from it
 * afterwards, so this object ends up with either one complete message or the reset values. The
 * member names are spelled out once for each direction and have to agree.
 */
#include "VTAudioDeviceSignalingParam.h"

#include "signaling_param_json_internal.h"

namespace VELTRANO::Signaling {

bool VTAudioDeviceSignalingParam::getParamJsonString(std::string& out) const {
    return writeParamJson(*this, out,
                          [](cereal::JSONOutputArchive& archive, const VTAudioDeviceSignalingParam& copy) {
                              archive(cereal::make_nvp("renderDelay_us", copy.renderDelay_us),
                                      cereal::make_nvp("renderInternal_us", copy.renderInternal_us),
                                      cereal::make_nvp("renderInterval_us", copy.renderInterval_us),
                                      cereal::make_nvp("captureDelay_us", copy.captureDelay_us),
                                      cereal::make_nvp("captureInternal_us", copy.captureInternal_us),
                                      cereal::make_nvp("captureInterval_us", copy.captureInterval_us),
                                      cereal::make_nvp("options", copy.options));
                          });
}

bool VTAudioDeviceSignalingParam::setParamFromJson(const std::string& json) {
    VTAudioDeviceSignalingParam read;
    // The chain stops at the first member that is missing or out of range, which can leave `read`
    // half filled. With renderDelay_us 20000 and captureDelay_us -1, `read` holds the 20000 but is
    // dropped, and all six durations become 0.
    const bool isRead = readParamJson(json, [&read](const picojson::object& object) {
        return SignalingJson::readUint32(object, "renderDelay_us", read.renderDelay_us) &&
               SignalingJson::readUint32(object, "renderInternal_us", read.renderInternal_us) &&
               SignalingJson::readUint32(object, "renderInterval_us", read.renderInterval_us) &&
               SignalingJson::readUint32(object, "captureDelay_us", read.captureDelay_us) &&
               SignalingJson::readUint32(object, "captureInternal_us", read.captureInternal_us) &&
               SignalingJson::readUint32(object, "captureInterval_us", read.captureInterval_us) &&
               SignalingJson::readStringMap(object, "options", read.options);
    });
    copyOwnFields(isRead ? read : VTAudioDeviceSignalingParam());
    return isRead;
}

// Goes field by field because the class deletes its assignment operators. paramType and
// signalingId are left alone. A field added to the class needs a line here, or its received value
// is lost.
void VTAudioDeviceSignalingParam::copyOwnFields(const VTAudioDeviceSignalingParam& from) {
    renderDelay_us = from.renderDelay_us;
    renderInternal_us = from.renderInternal_us;
    renderInterval_us = from.renderInterval_us;
    captureDelay_us = from.captureDelay_us;
    captureInternal_us = from.captureInternal_us;
    captureInterval_us = from.captureInterval_us;
    options = from.options;
}

}  // namespace VELTRANO::Signaling
