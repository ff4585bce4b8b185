// Answers of the REST web service as the envelope reader types them: any text types to ok, bad response
// or service error (a message only with the latter), never throws or overflows the stack; and the wire
// forms the calls write from outside values (JSON strings of ids, paging tokens, path segments) keep
// their quoting rules for every byte.
#include <QLWebApiCall.h>
#include <WebApiEncoding.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void checkEnvelope(const std::string& text) {
    qlwebapi::call::Response response;
    qlwebapi::call::buildResponseForGeneralRequest(response, 0, text);
    const bool known_type = response.type == qlwebapi::call::ok ||
                            response.type == qlwebapi::call::badResponse ||
                            response.type == qlwebapi::call::serviceError;
    if (!known_type || (response.type != qlwebapi::call::serviceError && !response.message.empty())) {
        std::abort();
    }
}

void checkEncodings(const std::string& text) {
    std::string json;
    qlwebapi::appendJsonString(json, text);
    // Inside the quotes: no bare quote, no control byte, every backslash starts an escape.
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json[i]);
        if (byte < 0x20 || json[i] == '"') {
            std::abort();
        }
        if (json[i] == '\\') {
            ++i;
        }
    }
    std::string token;
    qlwebapi::appendQueryToken(token, text);
    std::string segment;
    qlwebapi::appendPercentEncoded(segment, text);
    for (const char c : token + segment) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte > 0x7E || c == '&' || c == '#') {
            std::abort();
        }
    }
    if (segment.find('/') != std::string::npos || segment.find('?') != std::string::npos) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkEnvelope(text);
    checkEncodings(text);
    return 0;
}
