#include "NewsService.h"

#include <IAdsProvider.h>
#include <INewsProvider.h>
#include <IPromotionHolder.h>
#include <Identifier.h>

#include <memory>

namespace VELTRANO {

namespace {

constexpr int32_t kFirstWidget = 1;
constexpr int32_t kLastWidget = 14;

ServiceValue status(LoadingStatus loading) {
    return ServiceValue{static_cast<int64_t>(loading)};
}

}  // namespace

std::string NewsService::id() const {
    return Identifier::Service::news;
}

ServiceValueResult NewsService::value(int32_t widget_id, const std::string& entity_id) {
    const auto context = coreContextDataSource();
    const auto news = context ? context->newsProviderDataSource() : nullptr;
    const auto ads = context ? context->adsProviderDataSource() : nullptr;
    const auto promotions = context ? context->promotionHolderDataSource() : nullptr;
    if (!news || !ads || !promotions) {
        return ServiceValueResult{std::nullopt, internalError(kNoProviderValueMessage)};
    }
    const auto answer = [](ServiceValue value) { return ServiceValueResult{std::move(value), std::nullopt}; };
    switch (widget_id) {
        case 1:
            return answer(status(news->getNewsStatus()));
        case 2:
            return answer(ServiceValue{news->getNewsJsonString()});
        case 3:
            return answer(status(ads->getAdsStatus()));
        case 4:
            return answer(ServiceValue{ads->getAdsJsonString()});
        case 5:
            return answer(status(promotions->getPromotionStatus()));
        case 6:
            return answer(ServiceValue{promotions->getPromotionJsonString()});
        case 7:
            return answer(status(promotions->getSelfPromotionStatus()));
        case 8:
            return answer(ServiceValue{promotions->getSelfPromotionIds()});
        case 10:
            return answer(ServiceValue{promotions->getPromotionDetailsJsonString(entity_id)});
        case 11:
            return answer(status(promotions->getPromotionRegistrationStatus()));
        case 13:
            return answer(ServiceValue{promotions->getPromotionStatusJsonString(entity_id)});
        case 9:
        case 12:
        case 14:
            return ServiceValueResult{std::nullopt, ServiceError::hasNoValue};
        default:
            return ServiceValueResult{std::nullopt, ServiceError::unknownWidgetId};
    }
}

ServiceAppendixResult NewsService::appendix(int32_t widget_id, const std::string& /*entity_id*/) {
    const bool known = widget_id >= kFirstWidget && widget_id <= kLastWidget;
    return ServiceAppendixResult{std::nullopt,
                                 known ? ServiceError::hasNoAppendix : ServiceError::unknownWidgetId};
}

ServiceError NewsService::act(int32_t widget_id, const std::string& entity_id, const ServiceValue& value) {
    const auto context = coreContextDataSource();
    const auto news = context ? context->newsProviderDelegate() : nullptr;
    const auto ads = context ? context->adsProviderDelegate() : nullptr;
    const auto promotions = context ? context->promotionHolderDelegate() : nullptr;
    if (!news || !ads || !promotions) {
        return internalError(kNoProviderActionMessage);
    }
    const bool* force = std::get_if<bool>(&value);
    const auto fetch = [&](const auto& call) {
        if (force == nullptr) {
            return ServiceError(ServiceError::valueTypeMismatch);
        }
        (void)call(*force);  // whether a download started is the providers' own business
        return ServiceError(ServiceError::none);
    };
    switch (widget_id) {
        case 1:
            return fetch([&](bool f) { return news->fetchNews(f); });
        case 3:
            return fetch([&](bool f) { return ads->fetchAds(f); });
        case 5:
            return fetch([&](bool f) { return promotions->fetchPromotion(f); });
        case 7:
            return fetch([&](bool f) { return promotions->fetchSelfPromotion(f); });
        case 9:
            return fetch([&](bool f) { return promotions->fetchPromotionDetails(entity_id, f); });
        case 12:
            return fetch([&](bool f) { return promotions->fetchPromotionStatus(entity_id, f); });
        case 11: {
            const auto* id = std::get_if<std::string>(&value);
            if (id == nullptr) {
                return ServiceError::valueTypeMismatch;
            }
            (void)promotions->registerForPromotion(*id);
            return ServiceError::none;
        }
        case 2:
        case 4:
        case 6:
        case 8:
        case 10:
        case 13:
        case 14:
            return ServiceError::hasNoAction;
        default:
            return ServiceError::unknownWidgetId;
    }
}

}  // namespace VELTRANO
