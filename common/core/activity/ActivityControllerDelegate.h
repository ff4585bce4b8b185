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

    /** Sends one activity signal of `type`; the engine passes `force` false. */
    virtual void signal(std::int32_t type, bool force) = 0;

protected:
    ActivityControllerDelegate() = default;
    ActivityControllerDelegate(const ActivityControllerDelegate&) = default;
    ActivityControllerDelegate& operator=(const ActivityControllerDelegate&) = default;
    ActivityControllerDelegate(ActivityControllerDelegate&&) = default;
    ActivityControllerDelegate& operator=(ActivityControllerDelegate&&) = default;
};

}  // namespace VELTRANO
