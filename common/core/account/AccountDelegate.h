#pragma once

#include <string>

namespace VELTRANO {

/** Write side of the account, as the platform bridge reaches it. Main thread. */
class AccountDelegate {
public:
    virtual ~AccountDelegate() = default;

    /** The member-ID service's login page for the account's country; "" without a country. */
    virtual std::string generateLoginUri() = 0;

protected:
    AccountDelegate() = default;
    AccountDelegate(const AccountDelegate&) = default;
    AccountDelegate& operator=(const AccountDelegate&) = default;
    AccountDelegate(AccountDelegate&&) = default;
    AccountDelegate& operator=(AccountDelegate&&) = default;
};

}  // namespace VELTRANO
