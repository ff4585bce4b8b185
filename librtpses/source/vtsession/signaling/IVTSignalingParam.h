#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VELTRANO::Signaling {

/**
 * One signalling parameter: a small record that one member sends another before audio flows, written
 * as one JSON object and filled back from one. Always held by shared pointers; the four kinds are
 * VTAudioFormatSignalingParam, VTAudioDeviceSignalingParam, VTSrtpSignalingParam and
 * VTFingerprintSignalingParam. A parameter is not locked: one thread at a time uses it.
 */
class IVTSignalingParam {
public:
    virtual ~IVTSignalingParam() = default;

    /** Sets `out` to "{}", then to the parameter's JSON object; true on success. A serialiser failure
     *  returns false and leaves "{}". Never throws. */
    virtual bool getParamJsonString(std::string& out) const = 0;

    /** Resets the own fields, then fills them from `json`, which must be one JSON object carrying the
     *  string members "paramType" and "signalingId" and every own member of the kind (in any order;
     *  other members are ignored). False on any parse error, missing member, wrong type or number out
     *  of range; the own fields then hold the reset values. `paramType` and `signalingId` are never
     *  changed. Never throws. */
    virtual bool setParamFromJson(const std::string& json) = 0;

    /** The kind name, fixed by the concrete class. */
    const std::string paramType;
    /** The signalling exchange the parameter belongs to; empty until the sender or the factory sets it. */
    std::string signalingId;

protected:
    explicit IVTSignalingParam(std::string kind) : paramType(std::move(kind)) {}
    IVTSignalingParam(const IVTSignalingParam&) = default;
    IVTSignalingParam(IVTSignalingParam&&) = default;
    // The kind never changes, so a parameter cannot be assigned another's.
    IVTSignalingParam& operator=(const IVTSignalingParam&) = delete;
    IVTSignalingParam& operator=(IVTSignalingParam&&) = delete;
};

/** Parameters in sending (or received) order. */
using SignalingParamList = std::vector<std::shared_ptr<IVTSignalingParam>>;

}  // namespace VELTRANO::Signaling
