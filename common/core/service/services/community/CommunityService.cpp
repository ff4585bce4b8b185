/*
 * Dispatches tool-page requests by widget number: value() reads from the community's data source
 * and act() calls its delegate. Each request looks the community up before it considers the widget
 * id, so an unreachable community hides an unknown id. Starting work and reading its result are
 * separate requests: an action on widget 3 starts a search, its status is read from 3 and the
 * catalog text from 6.
 */
#include "CommunityService.h"

#include <CommunityDataSource.h>
#include <CommunityDelegate.h>
#include <CoreContextDataSource.h>
#include <Identifier.h>

#include <memory>

namespace VELTRANO {

namespace {

// These bounds serve appendix() only. value() and act() list their ids one by one, so a new widget
// needs an entry in both switches as well as a bound that includes it.
constexpr int32_t kFirstWidget = 1;
constexpr int32_t kLastWidget = 20;

// Statuses travel as the enum's integer, so renumbering LoadingStatus would change what the pages
// receive.
ServiceValue status(LoadingStatus loading) {
    return ServiceValue{static_cast<int64_t>(loading)};
}

/** Runs `call` with the value when it holds a `Value`; a type mismatch otherwise, nothing called. */
template <typename Value, typename Call>
ServiceError with(const ServiceValue& value, Call&& call) {
    // The held type must match exactly: an integer 1 is no flag, and a fraction 2.0 is no page
    // number. The call runs before this function returns, which is why the lambdas passed in may
    // capture locals by reference.
    const Value* given = std::get_if<Value>(&value);
    if (given == nullptr) {
        return ServiceError::valueTypeMismatch;
    }
    call(*given);
    return ServiceError::none;
}

}  // namespace

std::string CommunityService::id() const {
    return Identifier::Service::comunity;
}

ServiceValueResult CommunityService::value(int32_t widget_id, const std::string& entity_id) {
    const auto context = coreContextDataSource();
    const auto community = context ? context->communityDataSource() : nullptr;
    if (!community) {
        return ServiceValueResult{std::nullopt, internalError(kNoCommunityValueMessage)};
    }
    // Takes the value by value and moves it on, so a long catalog text is not copied again on its
    // way into the result.
    const auto answer = [](ServiceValue value) { return ServiceValueResult{std::move(value), std::nullopt}; };
    switch (widget_id) {
        case 1:
            return answer(ServiceValue{community->getQuery()});
        case 2:
            return answer(ServiceValue{community->getPage()});
        case 3:
            return answer(status(community->getSearchedCatalogStatus()));
        case 6:
            return answer(ServiceValue{community->getSearchedCatalogJsonString()});
        case 7:
            return answer(status(community->getRandomCatalogStatus()));
        case 8:
            return answer(ServiceValue{community->getRandomCatalogJsonString()});
        case 9:
            return answer(status(community->getFavoriteUsersCatalogStatus()));
        case 10:
            return answer(ServiceValue{community->getFavoriteUserCatalogJsonString()});
        case 11:
            return answer(status(community->getBlockedUsersCatalogStatus()));
        case 12:
            return answer(ServiceValue{community->getBlockedUserCatalogJsonString()});
        case 16:
            // Reads the outcome for a text that act() hands over under the same widget id; widget
            // 17 works the same way for the details.
            return answer(ServiceValue{int64_t{community->getReportReasonValidation()}});
        case 17:
            return answer(ServiceValue{int64_t{community->getReportDetailsValidation()}});
        case 18:
            return answer(ServiceValue{community->canReport()});
        case 20:
            // The one read that uses entity_id, which selects the user.
            return answer(ServiceValue{community->getUserJsonString(entity_id)});
        // Widgets that can only be acted on are listed so that they answer hasNoValue; without
        // these cases they would fall to the default and look unknown.
        case 4:
        case 5:
        case 13:
        case 14:
        case 15:
        case 19:
            return ServiceValueResult{std::nullopt, ServiceError::hasNoValue};
        default:
            return ServiceValueResult{std::nullopt, ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult CommunityService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    const auto context = coreContextDataSource();
    // The data source is only tested for presence; nothing in the answers below is read from it.
    if (!context || !context->communityDataSource()) {
        return ServiceAppendixResult{std::nullopt, internalError(kNoCommunityAppendixMessage)};
    }
    // Must come before the range test, which would otherwise answer hasNoAppendix for this id.
    if (widget_id == 2) {
        return ServiceAppendixResult{std::nullopt, ServiceError::unimplemented};
    }
    // For example, 20 answers hasNoAppendix, while 0 and 21 answer unknownWidgetId.
    const bool known = widget_id >= kFirstWidget && widget_id <= kLastWidget;
    return ServiceAppendixResult{std::nullopt,
                                 known ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError CommunityService::act(int32_t widget_id, const std::string& entity_id,
                                   const ServiceValue& value) {
    const auto context = coreContextDataSource();
    const auto community = context ? context->communityDelegate() : nullptr;
    if (!community) {
        return internalError(kNoCommunityActionMessage);
    }
    switch (widget_id) {
        case 1:
            return with<std::string>(value, [&](const std::string& query) { community->setQuery(query); });
        case 2:
            return with<int64_t>(value, [&](int64_t page) { community->setPage(page); });
        // Widgets 3 and 4 start the same search and differ only in the flag. Like 5, 7, 9 and 11,
        // they do not look at the value.
        case 3:
            community->search(false);
            return ServiceError::none;
        case 4:
            community->search(true);
            return ServiceError::none;
        case 5:
            community->clearSearchContext();
            return ServiceError::none;
        case 7:
            community->searchRandom();
            return ServiceError::none;
        case 9:
            community->reloadFavoriteUsers();
            return ServiceError::none;
        case 11:
            community->reloadBlockedUsers();
            return ServiceError::none;
        case 13:
            // The entity is the user and the value the wanted setting. The call's result is
            // discarded, as it is for 14, 15 and 19, so the answer none says only that the value
            // had the right type and the call was made.
            return with<bool>(value, [&](bool favor) { (void)community->favorUser(entity_id, favor); });
        case 14:
            return with<bool>(value, [&](bool block) { (void)community->blockUser(entity_id, block); });
        // The report text is handed on as it came, and entity_id plays no part in it.
        case 15:
            return with<std::string>(value,
                                     [&](const std::string& json) { (void)community->reportUser(json); });
        case 16:
            return with<std::string>(value,
                                     [&](const std::string& text) { community->validateReportReason(text); });
        case 17:
            return with<std::string>(
                value, [&](const std::string& text) { community->validateReportDetails(text); });
        case 19:
            return with<bool>(value, [&](bool force) { (void)community->fetchProfile(entity_id, force); });
        // Widgets that can only be read, listed so that the default stays reserved for ids outside
        // the set.
        case 6:
        case 8:
        case 10:
        case 12:
        case 18:
        case 20:
            return ServiceError::hasNoAction;
        default:
            return ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
