#include "QLEnvEndpoints.h"

#include <DeploymentParams.h>

namespace qlenv {

std::string defaultRs4Uri() {
    return qlconstparam::GetParam("envchecker_rs4_uri");
}

std::string defaultRs6Uri() {
    return qlconstparam::GetParam("envchecker_rs6_uri");
}

std::string defaultLinestsUri() {
    return qlconstparam::GetParam("envchecker_linests_uri");
}

std::string defaultLinestsPrmUri() {
    return qlconstparam::GetParam("envchecker_linests_prm_uri");
}

std::string defaultUpnpDestination() {
    const std::string configured = qlconstparam::GetParam("envchecker_upnp_dst");
    return configured.empty() ? hostOfUrl(defaultRs4Uri()) : configured;
}

std::string defaultPortCheckServer1() {
    return qlconstparam::GetParam("portcheck_server_1");
}

std::string defaultPortCheckServer2() {
    return qlconstparam::GetParam("portcheck_server_2");
}

std::string hostOfUrl(const std::string& url) {
    const size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos) {
        return std::string();
    }
    const size_t start = scheme_end + 3;
    const size_t authority_end = url.find_first_of("/?#", start);
    std::string authority =
        url.substr(start, authority_end == std::string::npos ? std::string::npos : authority_end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

}  // namespace qlenv
