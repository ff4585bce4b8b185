#pragma once

#include "IVTSignalingParam.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace VELTRANO::Signaling {

/** The audio format a member sends: kind "AudioFormat". */
class VTAudioFormatSignalingParam final : public IVTSignalingParam,
                                          public std::enable_shared_from_this<IVTSignalingParam> {
public:
    static constexpr const char* kParamType = "AudioFormat";

    VTAudioFormatSignalingParam() : IVTSignalingParam(kParamType) {}
    ~VTAudioFormatSignalingParam() override = default;
    VTAudioFormatSignalingParam(const VTAudioFormatSignalingParam&) = default;
    VTAudioFormatSignalingParam(VTAudioFormatSignalingParam&&) = default;
    VTAudioFormatSignalingParam& operator=(const VTAudioFormatSignalingParam&) = delete;
    VTAudioFormatSignalingParam& operator=(VTAudioFormatSignalingParam&&) = delete;

    /** {"paramType", "signalingId", "freq", "ch", "bit", "code", "options"} in this order. */
    bool getParamJsonString(std::string& out) const override;
    /** Reset: the four numbers 0, the map empty. */
    bool setParamFromJson(const std::string& json) override;

    uint32_t freq = 0;  // sampling rate, Hz
    uint32_t ch = 0;    // channels
    uint32_t bit = 0;   // bits per sample
    uint32_t code =
        0;  // RTP_SES_CODEC: 0 linear PCM, 1 mu-law, 2 ICF, 3 ICF without 3 low bits, 4 mu-law+ICF
    std::map<std::string, std::string> options;  // carried unread; sent empty

private:
    void copyOwnFields(const VTAudioFormatSignalingParam& from);
};

}  // namespace VELTRANO::Signaling
