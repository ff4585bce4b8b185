#pragma once

#include "IVTCertCommonNameProvider.h"

#include <memory>
#include <string>
#include <utility>

namespace VELTRANO::Cert {

/**
 * Common name = the account's client id. AccountSource is the account's read side
 * (AccountDataSource): anything with `std::string getClientId()`. The account is held weakly; once
 * it is gone the name is empty.
 */
template <class AccountSource>
class ClientIdCommonNameProvider final : public IVTCertCommonNameProvider {
public:
    explicit ClientIdCommonNameProvider(std::weak_ptr<AccountSource> account)
        : m_account(std::move(account)) {}
    ~ClientIdCommonNameProvider() override = default;

    std::string getCommonName() override {
        if (auto account = m_account.lock()) {
            return account->getClientId();
        }
        return {};
    }

private:
    std::weak_ptr<AccountSource> m_account;
};

}  // namespace VELTRANO::Cert
