#pragma once

#include <Promotion.h>
#include <PromotionAccessPattern.h>
#include <SelfPromotionAccessDelegate.h>

#include <memory>

namespace VELTRANO {

/** The registered promotions' download ("promotions/me/registered", read as a `Promotion`), over the
 *  access delegate held weakly. Made shared. Main thread; callbacks on the web client's worker thread. */
class SelfPromotionAccess final : public std::enable_shared_from_this<SelfPromotionAccess> {
public:
    using Callback = promotion::RecordCallback<Promotion>;

    explicit SelfPromotionAccess(const std::shared_ptr<SelfPromotionAccessDelegate>& delegate)
        : m_delegate(delegate) {}

    /** Whether the web client queued the request; false (the callback never runs) without a delegate. */
    bool downloadRegisteredPromotion(Callback callback) const;

private:
    std::weak_ptr<SelfPromotionAccessDelegate> m_delegate;
};

}  // namespace VELTRANO
