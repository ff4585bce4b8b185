#pragma once

#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The promotions the member registered for, through the web service. Each operation returns whether the
 * request was queued; the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class SelfPromotionAccessDelegate {
public:
    virtual ~SelfPromotionAccessDelegate() = default;

    virtual bool downloadRegisteredPromotion(WebResultCallback callback) = 0;

protected:
    SelfPromotionAccessDelegate() = default;
    SelfPromotionAccessDelegate(const SelfPromotionAccessDelegate&) = default;
    SelfPromotionAccessDelegate& operator=(const SelfPromotionAccessDelegate&) = default;
    SelfPromotionAccessDelegate(SelfPromotionAccessDelegate&&) = default;
    SelfPromotionAccessDelegate& operator=(SelfPromotionAccessDelegate&&) = default;
};

}  // namespace VELTRANO
