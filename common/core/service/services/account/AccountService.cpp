/*
 * Turns tool-page requests into reads of the account data source and calls on the account
 * delegate. value(), appendix() and act() share one order: refuse an id outside the range, fetch
 * the account through the core context, then choose by id. viewState() differs: it depends on the
 * lifecycle's session instead of the account, and it reports a failure as an empty optional,
 * without an error.
 */
#include "AccountService.h"

#include <AccountDataSource.h>
#include <AccountDelegate.h>
#include <Identifier.h>
#include <LifecycleDataSource.h>

namespace VELTRANO {

namespace {

// Holds while logout has the lowest id and the client id widget the highest: 1 to 4 pass, 0 and 5
// are refused. A widget added past the end needs a new upper bound here.
bool isAccountWidget(int32_t widget_id) {
    return widget_id >= AccountService::kLogoutWidget && widget_id <= AccountService::kClientIdWidget;
}

// Puts the caller's message on a copy of the internal error. Value, appendix and action requests
// each pass a different message, which tells them apart when the account cannot be reached.
ServiceError internal(const char* message) {
    ServiceError error = ServiceError::internal;
    error.message = message;
    return error;
}

}  // namespace

std::string AccountService::id() const {
    return Identifier::Service::account;
}

ServiceValueResult AccountService::value(int32_t widget_id, const std::string& /*entity_id*/) {
    if (!isAccountWidget(widget_id)) {
        return ServiceValueResult{std::nullopt, ServiceError::unknownWidgetId};
    }
    const auto context = coreContextDataSource();
    const auto account = context ? context->accountDataSource() : nullptr;
    if (!account) {
        return ServiceValueResult{std::nullopt, internal(kNoAccountValueMessage)};
    }
    switch (widget_id) {
        case kDeletionWidget:
            return ServiceValueResult{ServiceValue{static_cast<int64_t>(account->getProfileDeletionStatus())},
                                      std::nullopt};
        case kCountryWidget:
            return ServiceValueResult{ServiceValue{account->getCountryCode()}, std::nullopt};
        case kClientIdWidget:
            return ServiceValueResult{ServiceValue{account->getClientId()}, std::nullopt};
        // Only the logout widget gets here, since the range test has passed and the other ids have
        // cases.
        default:
            return ServiceValueResult{std::nullopt, ServiceError::hasNoValue};
    }
}

ServiceAppendixResult AccountService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    if (!isAccountWidget(widget_id)) {
        return ServiceAppendixResult{std::nullopt, ServiceError::unknownWidgetId};
    }
    const auto context = coreContextDataSource();
    const auto account = context ? context->accountDataSource() : nullptr;
    if (!account) {
        return ServiceAppendixResult{std::nullopt, internal(kNoAccountAppendixMessage)};
    }
    // Tested after the account lookup, so without an account even the logout widget answers the
    // internal error and not hasNoAppendix.
    if (widget_id != kCountryWidget) {
        return ServiceAppendixResult{std::nullopt, ServiceError::hasNoAppendix};
    }
    ServiceValueAppendix appendix;
    appendix.options = ServiceValueOptions{account->getAvailableCountries()};
    return ServiceAppendixResult{appendix, std::nullopt};
}

ServiceError AccountService::act(int32_t widget_id, const std::string& /*entity_id*/,
                                 const ServiceValue& value) {
    if (!isAccountWidget(widget_id)) {
        return ServiceError::unknownWidgetId;
    }
    const auto context = coreContextDataSource();
    const auto account = context ? context->accountDelegate() : nullptr;
    if (!account) {
        return internal(kNoAccountActionMessage);
    }
    switch (widget_id) {
        // Logout and deletion never look at the value, so whatever type the page sends triggers
        // them.
        case kLogoutWidget:
            account->logout();
            return ServiceError::none;
        case kDeletionWidget:
            account->deleteProfile();
            return ServiceError::none;
        case kCountryWidget: {
            // get_if yields null unless the value holds exactly a string, so a number or a flag is
            // refused before the account is touched.
            const auto* code = std::get_if<std::string>(&value);
            if (code == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            // An unknown code leaves the country as it was; the account saves it with its next save.
            account->setCountryCode(*code);
            return ServiceError::none;
        }
        // Only the client id widget is left for this branch: it can be read but not acted on.
        default:
            return ServiceError::hasNoAction;
    }
}

std::optional<uint32_t> AccountService::viewState(int32_t widget_id, const std::string& /*entity_id*/) {
    // Unknown ids also end here, since this method makes no separate range test.
    if (widget_id != kDeletionWidget) {
        return std::nullopt;
    }
    const auto context = coreContextDataSource();
    const auto lifecycle = context ? context->lifecycleDataSource() : nullptr;
    if (!lifecycle) {
        return std::nullopt;
    }
    return lifecycle->getSessionState() != SessionState::none ? 1U : 2U;
}

}  // namespace VELTRANO
