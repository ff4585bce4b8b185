#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/**
 * Write side of the account. Only the login address is asked of every account; the rest is what the
 * identity system does, and an account without that knowledge leaves it undone. Main thread.
 */
class AccountDelegate {
public:
    virtual ~AccountDelegate() = default;

    /** Writes the account to its settings file. */
    virtual void save() {}

    /** Sets the login country from its code; false, and nothing changed, for an unknown code. */
    virtual bool setCountryCode(const std::string& /*code*/) { return false; }

    virtual void setIndividualId(const std::string& /*id*/) {}
    virtual void setUserId(const std::string& /*id*/) {}
    virtual void setAccessToken(const std::string& /*token*/) {}
    virtual void setRefreshToken(const std::string& /*token*/) {}
    virtual void setRefreshTrialCount(int32_t /*count*/) {}

    /** Records that the user accepted the login country's current consent documents. */
    virtual void acceptCurrentConsentDocuments() {}

    /** The member-ID service's login page for the account's country; "" without a country. */
    virtual std::string generateLoginUri() = 0;

    virtual void refresh() {}
    virtual void logout() {}
    virtual void deleteProfile() {}

protected:
    AccountDelegate() = default;
    AccountDelegate(const AccountDelegate&) = default;
    AccountDelegate& operator=(const AccountDelegate&) = default;
    AccountDelegate(AccountDelegate&&) = default;
    AccountDelegate& operator=(AccountDelegate&&) = default;
};

}  // namespace VELTRANO
