#pragma once

#include <cstdint>

namespace VELTRANO {

/** How the promotion holder is made: how long each of its four downloads stays fresh. */
struct PromotionHolderConfig {
    std::int32_t promotion_list_s = 0;
    std::int32_t promotion_details_s = 0;
    std::int32_t promotion_status_s = 0;
    std::int32_t self_promotion_s = 0;
};

/** The promotions as the composition root builds, drives and ends them. Main thread. */
class IPromotionHolder {
public:
    virtual ~IPromotionHolder() = default;

    virtual void initialize() = 0;
    virtual void finalize() = 0;
    virtual void fetchPromotion(bool force) = 0;
    virtual void fetchSelfPromotion(bool force) = 0;

protected:
    IPromotionHolder() = default;
    IPromotionHolder(const IPromotionHolder&) = default;
    IPromotionHolder& operator=(const IPromotionHolder&) = default;
    IPromotionHolder(IPromotionHolder&&) = default;
    IPromotionHolder& operator=(IPromotionHolder&&) = default;
};

}  // namespace VELTRANO
