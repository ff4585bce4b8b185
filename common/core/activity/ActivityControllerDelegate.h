#pragma once

#include <cstdint>

namespace VELTRANO {

/** Sends activity signals to the web service. Main thread. */
class ActivityControllerDelegate {
public:
    /** What the user started. */
    enum Type : std::int32_t {
        recordingStarted = 1,
        metronomeStarted = 2,
        backingTrackStarted = 3,
    };

    virtual ~ActivityControllerDelegate() = default;

    /**
     * Sends one signal of `type` (an `ActivitySignalType` number) unless one of that type went out within
     * the interval and `force` is false; whether it was handed to the web service. The engine passes
     * `force` false and ignores the result.
     */
    virtual bool signal(std::int32_t type, bool force) = 0;

protected:
    ActivityControllerDelegate() = default;
    ActivityControllerDelegate(const ActivityControllerDelegate&) = default;
    ActivityControllerDelegate& operator=(const ActivityControllerDelegate&) = default;
    ActivityControllerDelegate(ActivityControllerDelegate&&) = default;
    ActivityControllerDelegate& operator=(ActivityControllerDelegate&&) = default;
};

}  // namespace VELTRANO
