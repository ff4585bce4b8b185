#pragma once

#include <ActivityParameter.h>
#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The activity controller's way to the web service: presence and activity signals. Each operation returns
 * whether the request was queued; the callback of a queued request runs on the web client's worker thread.
 * Main thread.
 */
class ActivityControllerAccessDelegate {
public:
    virtual ~ActivityControllerAccessDelegate() = default;

    virtual bool signalPresence(WebResultCallback callback) = 0;
    virtual bool signalActivity(const ActivityParameter& parameter, WebResultCallback callback) = 0;

protected:
    ActivityControllerAccessDelegate() = default;
    ActivityControllerAccessDelegate(const ActivityControllerAccessDelegate&) = default;
    ActivityControllerAccessDelegate& operator=(const ActivityControllerAccessDelegate&) = default;
    ActivityControllerAccessDelegate(ActivityControllerAccessDelegate&&) = default;
    ActivityControllerAccessDelegate& operator=(ActivityControllerAccessDelegate&&) = default;
};

}  // namespace VELTRANO
