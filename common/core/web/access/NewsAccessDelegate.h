#pragma once

#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The news provider's way to the web service. Each operation returns whether the request was queued;
 * the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class NewsAccessDelegate {
public:
    virtual ~NewsAccessDelegate() = default;

    virtual bool downloadNews(WebResultCallback callback) = 0;

protected:
    NewsAccessDelegate() = default;
    NewsAccessDelegate(const NewsAccessDelegate&) = default;
    NewsAccessDelegate& operator=(const NewsAccessDelegate&) = default;
    NewsAccessDelegate(NewsAccessDelegate&&) = default;
    NewsAccessDelegate& operator=(NewsAccessDelegate&&) = default;
};

}  // namespace VELTRANO
