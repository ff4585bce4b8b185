#pragma once

#include "IQLLoginModule.h"

namespace qllogin {

/** The module of a country without a member-ID service: it refuses every operation, so no callback
 *  ever follows. */
class QLLoginDummy final : public IQLLoginModule {
public:
    QLLoginDummy() = default;

    /** "Dummy". */
    std::string GetLoginSystemName() override;
    /** "Dummy1" to "Dummy7" in field order. */
    WebResources GetWebResources() override;
    /** "Dummy uri". */
    std::string GetLoginUri() override;
    bool SetLoginUriBase(const std::string& base) override;
    bool LoginWithSessionObj(const std::string& accessToken, const std::string& refreshToken) override;
    bool LoginWithParam(const LoginParam& param) override;
    bool RefreshSessionObj(const std::string& accessToken, const std::string& refreshToken) override;
    bool Logout(const std::string& accessToken) override;
};

}  // namespace qllogin
