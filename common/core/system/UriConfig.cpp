#include "UriConfig.h"

#include "DeploymentParams.h"

namespace VELTRANO::UriConfig {

std::string Api::defaultBaseUri() {
    return qlconstparam::GetParam(kDefaultBaseUriParam);
}

std::string Website::defaultBaseUri() {
    return qlconstparam::GetParam(kDefaultBaseUriParam);
}

std::string AppSync::defaultHostName() {
    return qlconstparam::GetParam(kDefaultHostNameParam);
}

}  // namespace VELTRANO::UriConfig
