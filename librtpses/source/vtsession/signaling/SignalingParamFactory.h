#pragma once

#include "IVTSignalingParam.h"

#include <memory>
#include <string>

namespace VELTRANO::Signaling {

/**
 * A new parameter of the kind `paramType` ("AudioFormat", "AudioDevice", "srtp" or "fingerprint",
 * compared exactly, with case) with default fields and the given `signalingId`; an empty pointer for
 * any other kind name. Used by the receiving side; senders construct the classes directly. Any thread.
 */
std::shared_ptr<IVTSignalingParam> createSignalingParamFromParamType(const std::string& paramType,
                                                                     const std::string& signalingId);

/**
 * The list form of several parameters: "[", the first parameter's text, then for each further one ","
 * and its text, then "]" ("[]" for none). A parameter that cannot be written (or an empty pointer)
 * contributes "{}", which a receiver skips. Any thread.
 */
std::string getParamListJsonString(const SignalingParamList& params);

}  // namespace VELTRANO::Signaling
