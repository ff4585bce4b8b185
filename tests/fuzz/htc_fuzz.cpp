// HTTP answers as a server or a gateway sends them to the small HTTP client: status line, header lines,
// redirects and authentication challenges (each further answer goes to the next connection), bodies
// framed by length, by chunks or by the close. The first byte picks the method, credentials and the
// size of the pieces the answer arrives in; the answers follow, separated by "\n--next--\n".
#include "htc.h"
#include "htc_fuzz_md.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> splitAnswers(std::string_view text) {
    static constexpr std::string_view kSeparator = "\n--next--\n";
    std::vector<std::string> answers;
    while (answers.size() < 6) {
        const size_t at = text.find(kSeparator);
        answers.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + kSeparator.size());
    }
    return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = htc_InitModule() == 0;
    if (!ready || size < 1 || size > 65536) {
        return 0;
    }
    const uint8_t mode = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    htc_fuzz_set_answers(splitAnswers(text), (mode >> 4) == 0 ? 65536 : (mode >> 4));

    static htc_context context;
    htc_options options{};
    options.connect_timeout_ms = 100;
    options.recv_timeout_ms = 100;
    options.redirect_limit = 3;
    if (htc_SetupContext(&context, &options) != 0) {
        std::abort();
    }
    static char body[] = "<s:Envelope/>";
    htc_request request{};
    request.url = "http://127.0.0.1:49152/ctl/IPConn";
    switch (mode & 3) {
        case 0:
            request.method = HTC_METHOD_GET;
            break;
        case 1:
            request.method = HTC_METHOD_HEAD;
            break;
        default:
            request.method = HTC_METHOD_POST;
            request.body = body;
            request.body_length = static_cast<int32_t>(sizeof body - 1);
            break;
    }
    const htc_credentials credentials{"user", "secret"};
    int32_t length = 0;
    if (htc_SendRequestInfo(&context, &request, (mode & 4) != 0 ? &credentials : nullptr, &length) == 0) {
        const char* const* lines = nullptr;
        htc_GetHttpHeaderAll(&context, &lines);
        const char* line = nullptr;
        htc_GetHttpHeaderOne(&context, "Content-Type", &line);
        uint8_t buffer[700];
        for (int reads = 0; reads < 200; ++reads) {
            const int32_t got = htc_RecvResponse(&context, buffer, (mode & 8) != 0 ? 7 : sizeof buffer);
            if (got <= 0) {
                break;
            }
            if (got > static_cast<int32_t>(sizeof buffer)) {
                std::abort();
            }
        }
    }
    htc_CleanContext(&context);
    return 0;
}
