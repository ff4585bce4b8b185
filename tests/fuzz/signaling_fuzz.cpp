// A signalling message as a peer sends it over the room: the message text is parsed once, each element
// becomes the parameter its "paramType" names and reads itself from its own text (the receiver's path).
// The raw text also goes to every parameter kind's reader. A parameter that read must write a text that
// reads back.
#include "IVTSignalingParam.h"
#include "SignalingJson.h"
#include "SignalingParamFactory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

using namespace VELTRANO;
using namespace VELTRANO::Signaling;

namespace {

const char* const kKinds[] = {"AudioFormat", "AudioDevice", "srtp", "fingerprint"};

void readAndEcho(const std::string& kind, const std::string& signalingId, const std::string& text) {
    std::shared_ptr<IVTSignalingParam> param = createSignalingParamFromParamType(kind, signalingId);
    if (!param || !param->setParamFromJson(text)) {
        return;
    }
    std::string written;
    if (!param->getParamJsonString(written)) {
        std::abort();
    }
    std::shared_ptr<IVTSignalingParam> again = createSignalingParamFromParamType(kind, signalingId);
    if (!again->setParamFromJson(written)) {
        std::abort();
    }
    (void)getParamListJsonString({param, again});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* kind : kKinds) {
        readAndEcho(kind, "conn-1", text);
    }
    picojson::value message;
    std::string error;
    if (!SignalingJson::parseValue(text, message, error) || !message.is<picojson::array>()) {
        return 0;
    }
    for (const picojson::value& element : message.get<picojson::array>()) {
        if (!element.is<picojson::object>()) {
            continue;
        }
        const picojson::object& object = element.get<picojson::object>();
        const auto kind = object.find("paramType");
        const auto signalingId = object.find("signalingId");
        if (kind == object.end() || signalingId == object.end() || !kind->second.is<std::string>() ||
            !signalingId->second.is<std::string>()) {
            continue;
        }
        readAndEcho(kind->second.get<std::string>(), signalingId->second.get<std::string>(),
                    element.serialize());
    }
    return 0;
}
