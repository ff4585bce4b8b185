/*
 * Writes the audio-format parameter as a JSON object and reads it back through a scratch object,
 * so a reader of the fields sees either the whole received format or the reset values.
 */
#include "VTAudioFormatSignalingParam.h"

#include "signaling_param_json_internal.h"

namespace VELTRANO::Signaling {

bool VTAudioFormatSignalingParam::getParamJsonString(std::string& out) const {
    return writeParamJson(*this, out,
                          [](cereal::JSONOutputArchive& archive, const VTAudioFormatSignalingParam& copy) {
                              archive(cereal::make_nvp("freq", copy.freq), cereal::make_nvp("ch", copy.ch),
                                      cereal::make_nvp("bit", copy.bit), cereal::make_nvp("code", copy.code),
                                      cereal::make_nvp("options", copy.options));
                          });
}

bool VTAudioFormatSignalingParam::setParamFromJson(const std::string& json) {
    VTAudioFormatSignalingParam read;
    // options has to be present even when it holds nothing, as an empty array. A text with 48000,
    // 2, 16 and 0 but no options is refused, and the four numbers go back to 0.
    const bool isRead = readParamJson(json, [&read](const picojson::object& object) {
        return SignalingJson::readUint32(object, "freq", read.freq) &&
               SignalingJson::readUint32(object, "ch", read.ch) &&
               SignalingJson::readUint32(object, "bit", read.bit) &&
               SignalingJson::readUint32(object, "code", read.code) &&
               SignalingJson::readStringMap(object, "options", read.options);
    });
    copyOwnFields(isRead ? read : VTAudioFormatSignalingParam());
    return isRead;
}

// Leaves the base class fields as they are: the signalingId in a received text is checked for
// being a string but not taken over.
void VTAudioFormatSignalingParam::copyOwnFields(const VTAudioFormatSignalingParam& from) {
    freq = from.freq;
    ch = from.ch;
    bit = from.bit;
    code = from.code;
    options = from.options;
}

}  // namespace VELTRANO::Signaling
