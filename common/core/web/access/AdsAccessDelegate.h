#pragma once

#include <LocaleParameter.h>
#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The ads provider's way to the web service. Each operation returns whether the request was queued;
 * the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class AdsAccessDelegate {
public:
    virtual ~AdsAccessDelegate() = default;

    virtual bool downloadAds(const LocaleParameter& parameter, WebResultCallback callback) = 0;

protected:
    AdsAccessDelegate() = default;
    AdsAccessDelegate(const AdsAccessDelegate&) = default;
    AdsAccessDelegate& operator=(const AdsAccessDelegate&) = default;
    AdsAccessDelegate(AdsAccessDelegate&&) = default;
    AdsAccessDelegate& operator=(AdsAccessDelegate&&) = default;
};

}  // namespace VELTRANO
