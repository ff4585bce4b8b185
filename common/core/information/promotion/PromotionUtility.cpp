#include "PromotionEnums.h"

namespace VELTRANO {

namespace {

using Rewards = KeyedEnum<PromotionReward, 2>;
constexpr Rewards::Texts kRewardKeys = {"none", "lottery"};
using Statuses = KeyedEnum<PromotionEventStatus, 4>;
constexpr Statuses::Texts kStatusKeys = {"upcoming", "ongoing", "ended", "archived"};

}  // namespace

std::optional<PromotionReward> PromotionRewardUtility::value(const std::string& text) {
    return Rewards::value(kRewardKeys, text);
}
std::string PromotionRewardUtility::key(PromotionReward member) {
    return Rewards::text(kRewardKeys, member);
}
const std::vector<PromotionReward>& PromotionRewardUtility::allCases() {
    return Rewards::allCases();
}
bool PromotionRewardUtility::contains(const std::string& text) {
    return value(text).has_value();
}

std::optional<PromotionEventStatus> PromotionEventStatusUtility::value(const std::string& text) {
    return Statuses::value(kStatusKeys, text);
}
std::string PromotionEventStatusUtility::key(PromotionEventStatus member) {
    return Statuses::text(kStatusKeys, member);
}
const std::vector<PromotionEventStatus>& PromotionEventStatusUtility::allCases() {
    return Statuses::allCases();
}
bool PromotionEventStatusUtility::contains(const std::string& text) {
    return value(text).has_value();
}

}  // namespace VELTRANO
