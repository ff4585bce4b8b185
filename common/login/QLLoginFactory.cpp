#include "QLLoginFactory.h"

namespace qllogin {

namespace {

/** Logs nobody in: what every country gets while no member-ID login exists. */
class PlaceholderLoginModule final : public IQLLoginModule {
public:
    bool LoginWithParam(const LoginParam& /*param*/) override { return false; }
};

}  // namespace

IQLLoginModule* QLLoginFactory::GetLoginModule(LoginUserCountry /*country*/) {
    static PlaceholderLoginModule placeholder;
    return &placeholder;
}

}  // namespace qllogin
