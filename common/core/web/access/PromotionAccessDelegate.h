#pragma once

#include <LocaleParameter.h>
#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The promotion list's way to the web service. Each operation returns whether the request was queued;
 * the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class PromotionAccessDelegate {
public:
    virtual ~PromotionAccessDelegate() = default;

    virtual bool downloadPromotion(const LocaleParameter& parameter, WebResultCallback callback) = 0;

protected:
    PromotionAccessDelegate() = default;
    PromotionAccessDelegate(const PromotionAccessDelegate&) = default;
    PromotionAccessDelegate& operator=(const PromotionAccessDelegate&) = default;
    PromotionAccessDelegate(PromotionAccessDelegate&&) = default;
    PromotionAccessDelegate& operator=(PromotionAccessDelegate&&) = default;
};

}  // namespace VELTRANO
