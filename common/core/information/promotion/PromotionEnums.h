#pragma once

#include <KeyedEnum.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VELTRANO {

/** What a promotion gives its participants. */
enum class PromotionReward : int32_t {
    none = 0,
    lottery = 1,
};

VELTRANO_KEYED_ENUM_ITERATION(PromotionReward, 2)

/** Where a promotion stands for the user at a moment (see `PromotionItem::statusAt`). */
enum class PromotionEventStatus : int32_t {
    upcoming = 0,
    ongoing = 1,
    ended = 2,
    archived = 3,
};

VELTRANO_KEYED_ENUM_ITERATION(PromotionEventStatus, 4)

/** The key texts of `PromotionReward` ("none", "lottery"). Any thread. */
class PromotionRewardUtility final {
public:
    PromotionRewardUtility() = delete;
    /** The member whose key equals `text` exactly; none for "" or an unknown text. */
    static std::optional<PromotionReward> value(const std::string& text);
    /** The member's key; "" for a number outside the enumeration. */
    static std::string key(PromotionReward member);
    static const std::vector<PromotionReward>& allCases();
    static bool contains(const std::string& text);
};

/** The key texts of `PromotionEventStatus` ("upcoming", "ongoing", "ended", "archived"). Any thread. */
class PromotionEventStatusUtility final {
public:
    PromotionEventStatusUtility() = delete;
    static std::optional<PromotionEventStatus> value(const std::string& text);
    static std::string key(PromotionEventStatus member);
    static const std::vector<PromotionEventStatus>& allCases();
    static bool contains(const std::string& text);
};

}  // namespace VELTRANO
