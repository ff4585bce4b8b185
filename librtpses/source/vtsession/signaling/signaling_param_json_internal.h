#pragma once

#include "IVTSignalingParam.h"

#include <SignalingJson.h>

#include <string>
#include <utility>

namespace VELTRANO::Signaling {

/**
 * Writes the object of `param` from a private copy: "paramType" and "signalingId", then the members
 * `writeOwn(archive, copy)` adds. As SignalingJson::writeObject: "{}" and false on failure.
 */
template <class Param, class WriteOwn>
bool writeParamJson(const Param& param, std::string& out, WriteOwn&& writeOwn) {
    const Param copy(param);
    return SignalingJson::writeObject(out, [&copy, &writeOwn](cereal::JSONOutputArchive& archive) {
        archive(cereal::make_nvp("paramType", copy.paramType),
                cereal::make_nvp("signalingId", copy.signalingId));
        writeOwn(archive, copy);
    });
}

/**
 * Parses `json` as one parameter object (exactly one object whose "paramType" and "signalingId" are
 * strings) and lets `readOwn(object)` read the kind's own members; true when all of it read.
 */
template <class ReadOwn>
bool readParamJson(const std::string& json, ReadOwn&& readOwn) {
    picojson::object object;
    std::string paramType;
    std::string signalingId;
    return SignalingJson::parseObject(json, object) &&
           SignalingJson::readString(object, "paramType", paramType) &&
           SignalingJson::readString(object, "signalingId", signalingId) && readOwn(std::as_const(object));
}

}  // namespace VELTRANO::Signaling
