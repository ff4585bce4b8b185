#pragma once

// The member-ID login as the engine's boot checker reaches it: one process-wide login module per
// country. Until the member-ID login itself exists every country gets the placeholder module, which
// logs nobody in.

#include <cstdint>
#include <map>
#include <string>

namespace qllogin {

/** The member-ID service's country; values other than these name no service. */
enum LoginUserCountry : int32_t {
    LoginUserCountryJP = 0,
    LoginUserCountryKR = 1,
};

/** Login parameters, for example {"key", "code", "xid"} of a launch link. */
using LoginParam = std::map<std::string, std::string>;

class IQLLoginModule {
public:
    virtual ~IQLLoginModule() = default;
    /** Logs in with `param`; whether the login succeeded. Main thread. */
    virtual bool LoginWithParam(const LoginParam& param) = 0;

protected:
    IQLLoginModule() = default;
    IQLLoginModule(const IQLLoginModule&) = default;
    IQLLoginModule& operator=(const IQLLoginModule&) = default;
    IQLLoginModule(IQLLoginModule&&) = default;
    IQLLoginModule& operator=(IQLLoginModule&&) = default;
};

class QLLoginFactory final {
public:
    /** The process-wide module for `country`; never null, lives as long as the process. Any thread. */
    static IQLLoginModule* GetLoginModule(LoginUserCountry country);
};

}  // namespace qllogin
