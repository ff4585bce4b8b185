#include "RTPSESUserMessage.h"

#include <SignalingJson.h>

namespace VELTRANO::RTPSESUserMessage {
namespace {

/** An integer 0 .. 4294967295 of which only the low 8 bits are kept. */
bool readLowByte(const picojson::object& object, const std::string& key, uint8_t& out) {
    uint32_t value = 0;
    if (!SignalingJson::readUint32(object, key, value)) {
        return false;
    }
    out = static_cast<uint8_t>(value & 0xFFu);
    return true;
}

}  // namespace

bool AudioFmtParams::getUserMessage(std::string& out) const {
    const AudioFmtParams copy(*this);
    return SignalingJson::writeObject(out, [&copy](cereal::JSONOutputArchive& archive) {
        archive(cereal::make_nvp("bit", static_cast<uint32_t>(copy.bit)), cereal::make_nvp("ch", copy.ch),
                cereal::make_nvp("freq", copy.freq),
                cereal::make_nvp("codecType", static_cast<uint32_t>(copy.codecType)),
                cereal::make_nvp("transactionId", copy.transactionId),
                cereal::make_nvp("opcode", static_cast<int32_t>(copy.opcode)));
    });
}

bool AudioFmtParams::setParamFromUserMessage(const std::string& json) {
    picojson::object object;
    AudioFmtParams read;
    int32_t opcodeValue = 0;
    if (!SignalingJson::parseObject(json, object) || !readLowByte(object, "bit", read.bit) ||
        !SignalingJson::readUint32(object, "ch", read.ch) ||
        !SignalingJson::readUint32(object, "freq", read.freq) ||
        !readLowByte(object, "codecType", read.codecType) ||
        !SignalingJson::readUint32(object, "transactionId", read.transactionId) ||
        !SignalingJson::readInt32(object, "opcode", opcodeValue)) {
        return false;
    }
    read.opcode = static_cast<AUDFMTOPCODE>(opcodeValue);
    *this = read;
    return true;
}

bool RecvBufSizeParams::getUserMessage(std::string& out) const {
    const uint32_t size = currentRecvBufSize;
    return SignalingJson::writeObject(out, [size](cereal::JSONOutputArchive& archive) {
        archive(cereal::make_nvp("currentRecvBufSize", size));
    });
}

bool RecvBufSizeParams::setParamFromUserMessage(const std::string& json) {
    picojson::object object;
    uint32_t size = 0;
    if (!SignalingJson::parseObject(json, object) ||
        !SignalingJson::readUint32(object, "currentRecvBufSize", size)) {
        return false;
    }
    currentRecvBufSize = size;
    return true;
}

}  // namespace VELTRANO::RTPSESUserMessage
