/*
 * Maps received kind names to new parameter objects and joins outgoing parameters into the text of
 * one JSON array. A failed allocation while creating a parameter gives the same empty pointer as
 * an unknown kind, so the receiving side skips the element in both cases.
 */
#include "SignalingParamFactory.h"

#include "VTAudioDeviceSignalingParam.h"
#include "VTAudioFormatSignalingParam.h"
#include "VTFingerprintSignalingParam.h"
#include "VTSrtpSignalingParam.h"

#include <exception>

namespace VELTRANO::Signaling {
namespace {

// A new kind needs a branch here, or its received elements are skipped.
std::shared_ptr<IVTSignalingParam> makeParam(const std::string& paramType) {
    if (paramType == VTAudioFormatSignalingParam::kParamType) {
        return std::make_shared<VTAudioFormatSignalingParam>();
    }
    if (paramType == VTFingerprintSignalingParam::kParamType) {
        return std::make_shared<VTFingerprintSignalingParam>();
    }
    if (paramType == VTAudioDeviceSignalingParam::kParamType) {
        return std::make_shared<VTAudioDeviceSignalingParam>();
    }
    if (paramType == VTSrtpSignalingParam::kParamType) {
        return std::make_shared<VTSrtpSignalingParam>();
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<IVTSignalingParam> createSignalingParamFromParamType(const std::string& paramType,
                                                                     const std::string& signalingId) {
    try {
        std::shared_ptr<IVTSignalingParam> param = makeParam(paramType);
        if (param) {
            // Set here because setParamFromJson never changes it.
            param->signalingId = signalingId;
        }
        return param;
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string getParamListJsonString(const SignalingParamList& params) {
    std::string list = "[";
    for (std::size_t i = 0; i < params.size(); ++i) {
        // Preset for an empty pointer, so the array stays valid JSON: a null second entry of two
        // gives [first,{}].
        std::string text = "{}";
        if (params[i]) {
            (void)params[i]->getParamJsonString(text);
        }
        if (i > 0) {
            list += ",";
        }
        list += text;
    }
    list += "]";
    return list;
}

}  // namespace VELTRANO::Signaling
