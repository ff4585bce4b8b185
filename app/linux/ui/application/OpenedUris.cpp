/*
 * Sorts addresses that reach the application from outside, first by size and scheme and then by
 * command, keeping no state between calls.
 */
#include "OpenedUris.h"

#include <UriCommand.h>

#include <vtinternallog.h>

#include <cctype>
#include <map>

namespace VELTRANO2 {

std::string uriScheme(const std::string& uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string::npos || colon == 0 || std::isalpha(static_cast<unsigned char>(uri[0])) == 0) {
        return std::string();
    }
    // The first character was already tested as a letter, so the loop starts at 1: "a+b:x" gives
    // "a+b", while "a b:x" gives "".
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(uri[i]);
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') {
            return std::string();
        }
    }
    return uri.substr(0, colon);
}

bool acceptOpenedUri(const std::string& uri) {
    const std::string scheme = uriScheme(uri);
    const char* refusal = nullptr;
    // Exactly 65536 bytes still pass and 65537 are refused; for an address that fails both tests
    // the size is the reason logged.
    if (uri.size() > kMaxOpenedUriBytes) {
        refusal = "application: an opened address over 64 KiB was dropped";
    } else if (scheme != "veltrano2") {
        refusal = "application: an opened address of another scheme was dropped";
    }
    if (refusal == nullptr) {
        return true;
    }
    // The scheme can be nearly as long as the address itself, so at most 32 characters of it reach
    // the log.
    VELTRANO::addILog(refusal, std::map<std::string, std::string>{{"scheme", scheme.substr(0, 32)}},
                      VELTRANO::IVTInternalLog::OTHER, VELTRANO::IVTInternalLog::WARNING);
    return false;
}

bool isJoinLink(const std::string& uri) {
    return VELTRANO::UriCommandBuilder::build(uri)->getPath() == "joingroup";
}

bool joinLeavesSession(long long session_state) {
    return session_state == 3 || session_state == 4;
}

}  // namespace VELTRANO2
