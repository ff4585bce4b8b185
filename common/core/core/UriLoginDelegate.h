#pragma once

#include <memory>

namespace VELTRANO {

class LoginCommand;

/**
 * What the composition root asks of the account when the browser login returns through a "login"
 * address: the account finishes the login with the command's state and code. An account that cannot
 * leaves this interface out, and the address is then not run. Main thread.
 */
class UriLoginDelegate {
public:
    virtual ~UriLoginDelegate() = default;

    virtual void login(const std::shared_ptr<LoginCommand>& command) = 0;

protected:
    UriLoginDelegate() = default;
    UriLoginDelegate(const UriLoginDelegate&) = default;
    UriLoginDelegate& operator=(const UriLoginDelegate&) = default;
    UriLoginDelegate(UriLoginDelegate&&) = default;
    UriLoginDelegate& operator=(UriLoginDelegate&&) = default;
};

}  // namespace VELTRANO
