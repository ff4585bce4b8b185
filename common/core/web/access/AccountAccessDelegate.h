#pragma once

#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The account's way to the web service: deleting the account. Each operation returns whether the request was
 * queued; the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class AccountAccessDelegate {
public:
    virtual ~AccountAccessDelegate() = default;

    virtual bool deleteProfile(WebResultCallback callback) = 0;

protected:
    AccountAccessDelegate() = default;
    AccountAccessDelegate(const AccountAccessDelegate&) = default;
    AccountAccessDelegate& operator=(const AccountAccessDelegate&) = default;
    AccountAccessDelegate(AccountAccessDelegate&&) = default;
    AccountAccessDelegate& operator=(AccountAccessDelegate&&) = default;
};

}  // namespace VELTRANO
