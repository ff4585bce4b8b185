#pragma once

#include <LocaleParameter.h>
#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * A promotion's details and registration through the web service. Each operation returns whether the request
 * was queued; the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class PromotionDetailsAccessDelegate {
public:
    virtual ~PromotionDetailsAccessDelegate() = default;

    virtual bool downloadPromotionDetails(const PromotionDetailsParameter& parameter,
                                          WebResultCallback callback) = 0;
    virtual bool registerForPromotion(const std::string& promotion_id, WebResultCallback callback) = 0;

protected:
    PromotionDetailsAccessDelegate() = default;
    PromotionDetailsAccessDelegate(const PromotionDetailsAccessDelegate&) = default;
    PromotionDetailsAccessDelegate& operator=(const PromotionDetailsAccessDelegate&) = default;
    PromotionDetailsAccessDelegate(PromotionDetailsAccessDelegate&&) = default;
    PromotionDetailsAccessDelegate& operator=(PromotionDetailsAccessDelegate&&) = default;
};

}  // namespace VELTRANO
