#include "QLEnvGateway.h"

namespace qlenv {

std::unique_ptr<IQLEnvPortMapper> QLEnvNoGateway::setup(const netc_addr& /*destination*/) {
    return nullptr;
}

}  // namespace qlenv
