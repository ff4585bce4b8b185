#pragma once
// The browser of a member-ID login, for tests and benchmarks: it GETs the authorize address and reads
// the redirect it is answered with. Nothing here prints an address: they carry the login's state.

#include <qlt_http.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace veltrano_test {

using LoginItems = std::map<std::string, std::string>;

/** The query items of a redirect "veltrano2:login?a=b&c=d". */
inline LoginItems queryOf(const std::string& uri) {
    LoginItems items;
    const auto question = uri.find('?');
    if (question == std::string::npos) {
        return items;
    }
    std::string rest = uri.substr(question + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string item = rest.substr(0, amp);
        const auto equals = item.find('=');
        items[item.substr(0, equals)] = equals == std::string::npos ? "" : item.substr(equals + 1);
        rest = amp == std::string::npos ? "" : rest.substr(amp + 1);
    }
    return items;
}

/** GETs the authorize address: the answer's code (-302 for a redirect) and its "Location" ("" if none). */
inline int32_t followAuthorize(const std::string& authorize, std::string* location) {
    std::string body;
    std::vector<std::string> headers;
    const int32_t code = qlt_http_get(authorize, {}, body, &headers, 5000);
    location->clear();
    for (const std::string& line : headers) {
        if (line.rfind("Location:", 0) == 0) {
            *location = line.substr(line.find_first_not_of(' ', 9));
        }
    }
    return code;
}

}  // namespace veltrano_test
