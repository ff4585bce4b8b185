#pragma once

#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * A promotion's mission status through the web service. Each operation returns whether the request was
 * queued; the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class PromotionStatusAccessDelegate {
public:
    virtual ~PromotionStatusAccessDelegate() = default;

    virtual bool downloadPromotionStatus(const std::string& promotion_id, WebResultCallback callback) = 0;

protected:
    PromotionStatusAccessDelegate() = default;
    PromotionStatusAccessDelegate(const PromotionStatusAccessDelegate&) = default;
    PromotionStatusAccessDelegate& operator=(const PromotionStatusAccessDelegate&) = default;
    PromotionStatusAccessDelegate(PromotionStatusAccessDelegate&&) = default;
    PromotionStatusAccessDelegate& operator=(PromotionStatusAccessDelegate&&) = default;
};

}  // namespace VELTRANO
