#pragma once
// Debug tokens from the independent issuer (tests/support/mint_debug_token.py: Python's hmac and
// `openssl enc`), for tests that launch in debug mode.

#include <cstdio>
#include <string>

namespace veltrano_test {

/**
 * A token for `day` ("YYYYMMDD") under the deployment file's debug parameters; `mode` is "",
 * "--wrong-code" or "--long". "" when the issuer could not run.
 */
inline std::string mintDebugToken(const std::string& deployment_file, const std::string& day,
                                  const std::string& mode = "") {
    const std::string command = std::string("python3 '") + VELTRANO_TEST_SUPPORT_DIR +
                                "/mint_debug_token.py' '" + deployment_file + "' " + day + " " + mode;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::string();
    }
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace veltrano_test
