#include "PromotionHolder.h"

namespace VELTRANO {

namespace {

/** The provider's answer, or `absent` without a provider. */
template <typename Provider, typename Call, typename Result>
Result ask(const std::shared_ptr<Provider>& provider, Call call, Result absent) {
    return provider ? call(*provider) : absent;
}

}  // namespace

PromotionHolder::PromotionHolder(const Config& config, const Dependency& dependency,
                                 const AccessDelegate& access, const std::shared_ptr<WidgetManager>& widgets,
                                 const std::shared_ptr<InformationClock>& clock)
    : m_providers{
          std::make_shared<PromotionProvider>(config.promotion, dependency.promotion, access.promotion,
                                              widgets, clock),
          std::make_shared<PromotionDetailsProvider>(config.promotionDetails, dependency.promotionDetails,
                                                     access.promotionDetails, widgets, clock),
          std::make_shared<PromotionStatusProvider>(config.promotionStatus, access.promotionStatus, widgets,
                                                    clock),
          std::make_shared<SelfPromotionProvider>(config.selfPromotion, access.selfPromotion, widgets,
                                                  clock)} {}

void PromotionHolder::initialize() {
    if (m_providers.promotionStatus) {
        m_providers.promotionStatus->initialize();
    }
    if (m_providers.selfPromotion) {
        m_providers.selfPromotion->initialize();
    }
}

void PromotionHolder::finalize() {
    if (m_providers.promotionStatus) {
        m_providers.promotionStatus->finalize();
    }
    if (m_providers.selfPromotion) {
        m_providers.selfPromotion->finalize();
    }
}

std::string PromotionHolder::getPromotionJsonString() const {
    return ask(
        m_providers.promotion, [](auto& p) { return p.getPromotionJsonString(); }, std::string());
}
LoadingStatus PromotionHolder::getPromotionStatus() const {
    return ask(
        m_providers.promotion, [](auto& p) { return p.getPromotionStatus(); }, LoadingStatus::idle);
}
std::vector<std::string> PromotionHolder::getSelfPromotionIds() const {
    return ask(
        m_providers.selfPromotion, [](auto& p) { return p.getSelfPromotionIds(); },
        std::vector<std::string>());
}
LoadingStatus PromotionHolder::getSelfPromotionStatus() const {
    return ask(
        m_providers.selfPromotion, [](auto& p) { return p.getSelfPromotionStatus(); }, LoadingStatus::idle);
}
std::string PromotionHolder::getPromotionDetailsJsonString(const std::string& id) const {
    return ask(
        m_providers.promotionDetails, [&](auto& p) { return p.getPromotionDetailsJsonString(id); },
        std::string());
}
LoadingStatus PromotionHolder::getPromotionRegistrationStatus() const {
    return ask(
        m_providers.promotionDetails, [](auto& p) { return p.getPromotionRegistrationStatus(); },
        LoadingStatus::idle);
}
std::string PromotionHolder::getPromotionStatusJsonString(const std::string& id) const {
    return ask(
        m_providers.promotionStatus, [&](auto& p) { return p.getPromotionStatusJsonString(id); },
        std::string());
}

bool PromotionHolder::fetchPromotion(bool force) {
    return ask(
        m_providers.promotion, [&](auto& p) { return p.fetchPromotion(force); }, false);
}
bool PromotionHolder::fetchSelfPromotion(bool force) {
    return ask(
        m_providers.selfPromotion, [&](auto& p) { return p.fetchSelfPromotion(force); }, false);
}
bool PromotionHolder::fetchPromotionDetails(const std::string& id, bool force) {
    return ask(
        m_providers.promotionDetails, [&](auto& p) { return p.fetchPromotionDetails(id, force); }, false);
}
bool PromotionHolder::registerForPromotion(const std::string& id) {
    return ask(
        m_providers.promotionDetails, [&](auto& p) { return p.registerForPromotion(id); }, false);
}
bool PromotionHolder::fetchPromotionStatus(const std::string& id, bool force) {
    return ask(
        m_providers.promotionStatus, [&](auto& p) { return p.fetchPromotionStatus(id, force); }, false);
}

}  // namespace VELTRANO
