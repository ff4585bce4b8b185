#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace VELTRANO {

/** One answer of the REST web service as the result callbacks receive it. */
struct WebResponse {
    /** A failure as the access classes hand it on to the data providers. */
    struct Error {
        std::int32_t failed = 0;  // 0 or 1
        std::string message;

        /** The error of `response`: its own when set, else "status: N" for a non-zero result. */
        static Error from(const WebResponse& response) {
            if (response.error.failed != 0) {
                return response.error;
            }
            if (response.result != 0) {
                return Error{1, "status: " + std::to_string(response.result)};
            }
            return Error{};
        }
    };

    /** The transport result: 0 for HTTP 200, the negated status, -1 for a transport failure. */
    std::int32_t result = -1;
    Error error;
    /** The answer's body; empty unless `result` is 0. */
    std::string body;
};

/**
 * Receives one answer, on the web client's worker thread; true when it could read the body. The web
 * client calls it once per attempt that reached the service.
 */
using WebResultCallback = std::function<bool(const WebResponse&)>;

}  // namespace VELTRANO
