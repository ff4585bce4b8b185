#pragma once

#include <AccountDataSource.h>
#include <AccountDelegate.h>

namespace VELTRANO {

/** The account as one object: what the core reads of it and what it asks of it. */
class IAccount : public AccountDataSource, public AccountDelegate {
protected:
    IAccount() = default;
};

}  // namespace VELTRANO
