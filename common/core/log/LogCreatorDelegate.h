#pragma once

#include <cstdint>
#include <string>

namespace VELTRANO {

/** The usage events of user operations, as far as the recorder sends them. Main thread. */
class LogCreatorDelegate {
public:
    virtual ~LogCreatorDelegate() = default;

    /** A recording started: the take, the room's id and name (empty when it has none). */
    virtual void sendStartingRecording(int32_t take, const std::string& room_id,
                                       const std::string& room_name) = 0;
    /** A recording stopped. */
    virtual void sendStoppingRecording(int32_t take, const std::string& room_id,
                                       const std::string& room_name) = 0;

protected:
    LogCreatorDelegate() = default;
    LogCreatorDelegate(const LogCreatorDelegate&) = default;
    LogCreatorDelegate& operator=(const LogCreatorDelegate&) = default;
    LogCreatorDelegate(LogCreatorDelegate&&) = default;
    LogCreatorDelegate& operator=(LogCreatorDelegate&&) = default;
};

}  // namespace VELTRANO
