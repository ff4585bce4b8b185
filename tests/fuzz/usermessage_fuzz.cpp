// The engine's user messages as a peer sends them: "/rtpses/sauf" (audio-format handshake step) and
// "/rtpses/rcbf" (receive-buffer size). A record that read must write a text that reads back to the
// same record, and a refused text must leave the record unchanged.
#include "RTPSESUserMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace VELTRANO::RTPSESUserMessage;

namespace {

bool same(const AudioFmtParams& a, const AudioFmtParams& b) {
    return a.bit == b.bit && a.ch == b.ch && a.freq == b.freq && a.codecType == b.codecType &&
           a.transactionId == b.transactionId && a.opcode == b.opcode;
}
bool same(const RecvBufSizeParams& a, const RecvBufSizeParams& b) {
    return a.currentRecvBufSize == b.currentRecvBufSize;
}

template <typename Record>
void readAndEcho(const std::string& text, Record marked) {
    const Record before = marked;
    if (!marked.setParamFromUserMessage(text)) {
        if (!same(marked, before)) {
            std::abort();
        }
        return;
    }
    std::string written;
    Record again;
    if (!marked.getUserMessage(written) || !again.setParamFromUserMessage(written) || !same(again, marked)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    AudioFmtParams format;
    format.bit = 7;
    format.ch = 3;
    format.transactionId = 99;
    format.opcode = AUDFMTOPCODE::confirm;
    readAndEcho(text, format);
    RecvBufSizeParams bufferSize;
    bufferSize.currentRecvBufSize = 12345;
    readAndEcho(text, bufferSize);
    return 0;
}
