#pragma once

#include "PromotionStatus.h"

#include <PromotionAccessPattern.h>
#include <PromotionStatusAccessDelegate.h>

#include <memory>
#include <string>

namespace VELTRANO {

/** One promotion's mission status ("promotions/<id>/status"), over the access delegate held weakly. Made
 *  shared. Main thread; callbacks on the web client's worker thread. */
class PromotionStatusAccess final : public std::enable_shared_from_this<PromotionStatusAccess> {
public:
    using Callback = promotion::RecordCallback<PromotionStatus>;

    explicit PromotionStatusAccess(const std::shared_ptr<PromotionStatusAccessDelegate>& delegate)
        : m_delegate(delegate) {}

    /** Whether the web client queued the request; false (the callback never runs) without a delegate. */
    bool downloadPromotionStatus(const std::string& id, Callback callback) const;

private:
    std::weak_ptr<PromotionStatusAccessDelegate> m_delegate;
};

}  // namespace VELTRANO
