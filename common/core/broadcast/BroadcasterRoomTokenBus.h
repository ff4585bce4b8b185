#pragma once

#include "Broadcaster.h"

#include <VTRoomTokenUpdater.h>

#include <functional>
#include <memory>

namespace VELTRANO {

/**
 * The room client's token bus carried over a broadcaster: the refresh request is
 * `Notification::Key::sessionRefreshRequest`, a login result is `Notification::Key::loginResult`, both
 * delivered on the posting thread as the broadcaster does. Holds the broadcaster; any thread.
 */
class BroadcasterRoomTokenBus final : public IVTRoomTokenBus {
public:
    explicit BroadcasterRoomTokenBus(std::shared_ptr<Broadcaster> broadcaster);
    ~BroadcasterRoomTokenBus() override = default;
    BroadcasterRoomTokenBus(const BroadcasterRoomTokenBus&) = delete;
    BroadcasterRoomTokenBus& operator=(const BroadcasterRoomTokenBus&) = delete;
    BroadcasterRoomTokenBus(BroadcasterRoomTokenBus&&) = delete;
    BroadcasterRoomTokenBus& operator=(BroadcasterRoomTokenBus&&) = delete;

    void postRefreshRequest() override;
    void subscribeLoginResult(const std::weak_ptr<const void>& owner,
                              std::function<void()> on_result) override;

    /** Gives the room client's process-wide token updater the main broadcaster as its bus. */
    static void attachMainBroadcaster();

private:
    const std::shared_ptr<Broadcaster> m_broadcaster;
};

}  // namespace VELTRANO
