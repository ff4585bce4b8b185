#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VELTRANO {

/**
 * Read side of the signed-in account, as the room client, the web client and the session engine need
 * it. The account (`IdSystem`) implements it; holders keep it as a shared or weak pointer and read it
 * anew for every use, since a login or a token refresh changes the values.
 *
 * Every operation returns a copy, never fails and may be called from any thread.
 */
class AccountDataSource {
public:
    virtual ~AccountDataSource() = default;

    // The room client and the web client need only the user id, the client id and the token; the
    // rest is the account's own knowledge, which an account that lacks it answers as unset.

    /** Country codes the account can sign in with ("JP", "KR"), in the countries' order. */
    virtual std::vector<std::string> getAvailableCountries() const { return {}; }

    /** The login country's code; empty while unset. */
    virtual std::string getCountryCode() const { return {}; }

    /** The member-ID service's identity provider of the login country ("hvid-jp"); empty while unset. */
    virtual std::string getIdentityProviderCode() const { return {}; }

    /** This installation's id, a UUID text. */
    virtual std::string getIndividualId() const { return {}; }

    /** The signed-in user's id; empty while no account store is available. */
    virtual std::string getUserId() const = 0;

    /** The client id of this installation's account session; empty before one is known. */
    virtual std::string getClientId() const = 0;

    /** Whether a member is signed in now. */
    virtual bool isLoggedIn() const { return false; }

    /** 1 while a deletion of the member's profile is outstanding, else 0. */
    virtual int32_t getProfileDeletionStatus() const { return 0; }

    /** The current access token; a refresh replaces it, so callers read it for every request. */
    virtual std::string getAccessToken() const = 0;

    /** The current refresh token. */
    virtual std::string getRefreshToken() const { return {}; }

    /** Failed token refreshes in a row. */
    virtual int32_t getRefreshTrialCount() const { return 0; }

    /** The login service's name for the login country; empty without one. */
    virtual std::string getLoginSystemName() const { return {}; }

    /** Addresses of the consent documents and help pages of the login country; empty without one. */
    virtual std::string getEulaUri() const { return {}; }
    virtual std::string getPrivacyPolicyUri() const { return {}; }
    virtual std::string getWebsiteTermsOfUseUri() const { return {}; }
    virtual std::string getInquiryUri() const { return {}; }
    virtual std::string getAccountManagementUri() const { return {}; }

protected:
    AccountDataSource() = default;
    AccountDataSource(const AccountDataSource&) = default;
    AccountDataSource& operator=(const AccountDataSource&) = default;
    AccountDataSource(AccountDataSource&&) = default;
    AccountDataSource& operator=(AccountDataSource&&) = default;
};

}  // namespace VELTRANO
