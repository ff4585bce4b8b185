#pragma once

#include <WebResponse.h>

#include <string>

namespace VELTRANO {

/**
 * The room editor's way to the web service: the member's own rooms. Each operation returns whether the
 * request was queued; the callback of a queued request runs on the web client's worker thread. Main thread.
 */
class RoomEditorAccessDelegate {
public:
    virtual ~RoomEditorAccessDelegate() = default;

    virtual bool downloadMyRooms(WebResultCallback callback) = 0;

protected:
    RoomEditorAccessDelegate() = default;
    RoomEditorAccessDelegate(const RoomEditorAccessDelegate&) = default;
    RoomEditorAccessDelegate& operator=(const RoomEditorAccessDelegate&) = default;
    RoomEditorAccessDelegate(RoomEditorAccessDelegate&&) = default;
    RoomEditorAccessDelegate& operator=(RoomEditorAccessDelegate&&) = default;
};

}  // namespace VELTRANO
