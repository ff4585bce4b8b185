#pragma once

#include <string>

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

    /** The signed-in user's id; empty while no account store is available. */
    virtual std::string getUserId() const = 0;

    /** The client id of this installation's account session; empty before one is known. */
    virtual std::string getClientId() const = 0;

    /** The current access token; a refresh replaces it, so callers read it for every request. */
    virtual std::string getAccessToken() const = 0;

protected:
    AccountDataSource() = default;
    AccountDataSource(const AccountDataSource&) = default;
    AccountDataSource& operator=(const AccountDataSource&) = default;
    AccountDataSource(AccountDataSource&&) = default;
    AccountDataSource& operator=(AccountDataSource&&) = default;
};

}  // namespace VELTRANO
