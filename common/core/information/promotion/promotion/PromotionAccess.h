#pragma once

#include "PromotionAccessPattern.h"

#include <LocaleParameter.h>
#include <Promotion.h>
#include <PromotionAccessDelegate.h>

#include <memory>

namespace VELTRANO {

/**
 * The promotion list's download: hands the request to the access delegate (held weakly) and turns each
 * answer into a `Promotion`. Made shared. Main thread; the callback runs on the web client's worker
 * thread.
 */
class PromotionAccess final : public std::enable_shared_from_this<PromotionAccess> {
public:
    using Callback = promotion::RecordCallback<Promotion>;

    explicit PromotionAccess(const std::shared_ptr<PromotionAccessDelegate>& delegate)
        : m_delegate(delegate) {}

    /** Whether the web client queued the request; false (the callback never runs) without a delegate. */
    bool downloadPromotion(const LocaleParameter& parameter, Callback callback) const;

private:
    std::weak_ptr<PromotionAccessDelegate> m_delegate;
};

}  // namespace VELTRANO
