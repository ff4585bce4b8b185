#pragma once

// The login modules by country: one process-wide member-ID module shared by both member-ID countries,
// and the placeholder for every other country.

#include "IQLLoginModule.h"

namespace qllogin {

class QLLoginFactory final {
public:
    QLLoginFactory() = delete;

    /**
     * The process-wide module for `country`: for 0 and 1 the member-ID module, switched to that country
     * (asking for Korea switches the module an earlier caller got for Japan); for any other value the
     * placeholder. Both are made on the first call and live until the process ends; never null. Main
     * thread (switching the country is not synchronised with another caller's use).
     */
    static IQLLoginModule* GetLoginModule(LoginUserCountry country);
};

}  // namespace qllogin
