/*
 * Translates the room client's two token events into bus keys: a refresh request is posted, a
 * login result is subscribed to. The caller's callback takes no arguments, so it is wrapped in a
 * handler that ignores the notification.
 */
#include "BroadcasterRoomTokenBus.h"

#include "BroadcastProvider.h"

#include <utility>

namespace VELTRANO {

BroadcasterRoomTokenBus::BroadcasterRoomTokenBus(std::shared_ptr<Broadcaster> broadcaster)
    : m_broadcaster(std::move(broadcaster)) {}

void BroadcasterRoomTokenBus::postRefreshRequest() {
    m_broadcaster->post(Notification::Key::sessionRefreshRequest);
}

void BroadcasterRoomTokenBus::subscribeLoginResult(const std::weak_ptr<const void>& owner,
                                                   std::function<void()> on_result) {
    m_broadcaster->subscribe(owner, Notification::Key::loginResult,
                             [on_result = std::move(on_result)](const Notification&) { on_result(); });
}

void BroadcasterRoomTokenBus::attachMainBroadcaster() {
    // The new bus shares ownership of the main broadcaster, which the station also keeps.
    IVTRoomTokenUpdater::setProcessBus(
        std::make_shared<BroadcasterRoomTokenBus>(BroadcastProvider::broadcaster(BroadcastProvider::kMain)));
}

}  // namespace VELTRANO
