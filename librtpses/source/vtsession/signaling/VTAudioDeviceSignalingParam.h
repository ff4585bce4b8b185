#pragma once

#include "IVTSignalingParam.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace VELTRANO::Signaling {

/** The delays of a member's audio device, in microseconds: kind "AudioDevice". */
class VTAudioDeviceSignalingParam final : public IVTSignalingParam,
                                          public std::enable_shared_from_this<IVTSignalingParam> {
public:
    static constexpr const char* kParamType = "AudioDevice";

    VTAudioDeviceSignalingParam() : IVTSignalingParam(kParamType) {}
    ~VTAudioDeviceSignalingParam() override = default;
    VTAudioDeviceSignalingParam(const VTAudioDeviceSignalingParam&) = default;
    VTAudioDeviceSignalingParam(VTAudioDeviceSignalingParam&&) = default;
    VTAudioDeviceSignalingParam& operator=(const VTAudioDeviceSignalingParam&) = delete;
    VTAudioDeviceSignalingParam& operator=(VTAudioDeviceSignalingParam&&) = delete;

    /** {"paramType", "signalingId", the six durations in declaration order, "options"}. */
    bool getParamJsonString(std::string& out) const override;
    /** Reset: the six durations 0, the map empty. */
    bool setParamFromJson(const std::string& json) override;

    uint32_t renderDelay_us = 0;
    uint32_t renderInternal_us = 0;
    uint32_t renderInterval_us = 0;
    uint32_t captureDelay_us = 0;
    uint32_t captureInternal_us = 0;
    uint32_t captureInterval_us = 0;
    std::map<std::string, std::string> options;  // carried unread; sent empty

private:
    void copyOwnFields(const VTAudioDeviceSignalingParam& from);
};

}  // namespace VELTRANO::Signaling
