/*
 * Sends chat lines from a queue on a thread of their own and passes received chat events to the
 * studio. Outgoing text is encoded on the caller's thread, posted to the queue and taken by the
 * sender loop, which hands it to the room client. A flag is set before the empty element that
 * announces it is posted, so a sender blocked on an empty queue wakes up and sees it. Incoming
 * events go from the bus through the decoder to the studio without touching the queue.
 */
#include "ChatController.h"

#include "ChatEdiMessage.h"

#include <Broadcaster.h>
#include <Notification.h>
#include <vtinternallog.h>

#include <exception>
#include <map>

namespace VELTRANO {

namespace {

void logSendFault(const std::string& room_id, const std::string& what) {
    addILog("Chat send failed", std::map<std::string, std::string>{{"roomId", room_id}, {"what", what}},
            IVTInternalLog::OTHER, IVTInternalLog::ERR);
}

}  // namespace

ChatController::ChatController(const std::shared_ptr<ChatControllerDependency>& dependency,
                               const std::shared_ptr<VTRoomDelegate>& room)
    : m_dependency(dependency), m_room(room) {}

ChatController::~ChatController() {
    if (!m_sender.joinable()) {
        return;
    }
    // A sender that ended on its own may have held the last reference: it cannot join itself.
    if (m_sender.get_id() == std::this_thread::get_id()) {
        m_sender.detach();
        return;
    }
    // On another thread than the sender's, the sender no longer holds a reference, so the join
    // only waits for it to finish returning.
    m_stop_requested = true;
    m_queue.post(std::nullopt);
    m_sender.join();
}

void ChatController::initialize() {
    startThread();
    subscribe();
}

void ChatController::finalize() {
    unsubscribe();
    stopThread();
}

void ChatController::startThread() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Assigning over a joinable std::thread terminates the process, so a call from outside the
    // sender joins the earlier one here, even if it has already returned by itself.
    stopSenderLocked();
    // Reset before the new thread exists: a stop flag left set would end it at its first check.
    // Lines queued before the start are dropped as well.
    m_stop_requested = false;
    m_discard_requested = false;
    m_queue.clear();
    m_sender = std::thread([weak = weak_from_this()] { runSender(weak); });
}

void ChatController::stopThread() {
    std::lock_guard<std::mutex> lock(m_lock);
    stopSenderLocked();
}

void ChatController::stopSenderLocked() {
    if (!m_sender.joinable()) {
        return;
    }
    m_stop_requested = true;
    if (m_sender.get_id() == std::this_thread::get_id()) {
        return;  // asked from within a send: the sender ends once that send returns
    }
    // A shut-down held up by a send in flight shows here; the lines still queued are dropped.
    addILog("Chat sender stopping",
            std::map<std::string, std::string>{{"queued", std::to_string(m_queue.size())}},
            IVTInternalLog::OTHER, IVTInternalLog::INFO);
    m_queue.post(std::nullopt);
    m_sender.join();
    m_stop_requested = false;
    m_discard_requested = false;
    m_queue.clear();
}

void ChatController::runSender(const std::weak_ptr<ChatController>& weak) {
    const std::shared_ptr<ChatController> self = weak.lock();
    if (!self || self->m_stop_requested) {
        return;
    }
    try {
        for (;;) {
            Element element = self->m_queue.get();
            // Tested before the element is used, so a line taken after the stop request is not
            // sent.
            if (self->m_stop_requested) {
                return;
            }
            // The exchange takes a request once. With A, B and C waiting, a discard noticed on
            // taking A drops B and C, and A is still sent below. Lines posted after the request
            // but before this point go too.
            if (self->m_discard_requested.exchange(false)) {
                self->m_queue.clear();
            }
            if (element) {
                // Without a room the line is dropped, not kept for later.
                if (const auto room = self->m_room.lock()) {
                    self->sendOne(*room, *element);
                }
            }
            // A stop asked for from within the send posts no wake-up element; without this second
            // test the loop could wait in `get` for ever.
            if (self->m_stop_requested) {
                return;
            }
        }
    } catch (const std::exception& e) {
        // Only the queue's own lock can fail here; chat ends until the next start.
        addILog("Chat sender ended", std::map<std::string, std::string>{{"what", e.what()}},
                IVTInternalLog::OTHER, IVTInternalLog::ERR);
    }
}

void ChatController::sendOne(VTRoomDelegate& room, const roomChatMessage& message) const {
    try {
        room.sendChatMessage(message);
    } catch (const std::exception& e) {
        logSendFault(message.roomId, e.what());
    } catch (...) {
        // The loop's own handler takes only std::exception, so anything else escaping from here
        // would terminate the process.
        logSendFault(message.roomId, "unknown");
    }
}

void ChatController::subscribe() {
    const auto main = BroadcastProvider::broadcaster();
    if (!main) {
        return;
    }
    // A strong reference in the handler would let the subscription keep the controller alive.
    const std::weak_ptr<ChatController> weak = weak_from_this();
    main->subscribe(weak, Notification::Key::roomEvent, [weak](const Notification& notification) {
        const auto self = weak.lock();
        const auto* event = notification.payload<RoomEventObject>();
        if (self && event != nullptr) {
            self->handleRoomNotification(*event);
        }
    });
}

void ChatController::unsubscribe() {
    if (const auto main = BroadcastProvider::broadcaster()) {
        main->unsubscribe(weak_from_this(), Notification::Key::roomEvent);
    }
}

void ChatController::sendChatMessage(const std::string& room_id, const std::string& user_id,
                                     const std::string& nickname, const std::string& text, bool forwarding) {
    const std::string payload = ChatEdiMessage::encode(Chat{user_id, nickname, text, forwarding});
    if (payload.empty()) {
        // An empty line would reach the other members as a blank message from nobody.
        addILog("Chat line not encoded", std::map<std::string, std::string>{{"roomId", room_id}},
                IVTInternalLog::OTHER, IVTInternalLog::ERR);
        return;
    }
    // The line is queued even when no sender runs; it then waits and is dropped by the next
    // `startThread`.
    m_queue.post(roomChatMessage{room_id, std::string(), payload});
}

void ChatController::discardQueuedChatMessages() {
    m_discard_requested = true;
    m_queue.post(std::nullopt);
}

void ChatController::handleRoomNotification(const RoomEventObject& event) {
    if (event.kind != RoomEventKind::chatReceived || event.chatMessage.roomId.empty()) {
        return;
    }
    Chat chat;
    // A line that is no payload arrives as its plain text.
    ChatEdiMessage::decode(chat, event.chatMessage.message);
    receiveChatMessage(event.chatMessage.roomId, event.chatMessage.clientId, chat.user_id, chat.nickname,
                       chat.message, chat.forwarding);
}

void ChatController::receiveChatMessage(const std::string& room_id, const std::string& client_id,
                                        const std::string& user_id, const std::string& nickname,
                                        const std::string& text, bool forwarding) {
    // Looked up anew for each line, since the studio may come and go; without one the line is
    // dropped.
    const auto dependency = m_dependency.lock();
    const auto studio = dependency ? dependency->studioDelegate() : nullptr;
    if (studio) {
        studio->receiveChatMessage(room_id, client_id, user_id, nickname, text, forwarding);
    }
}

}  // namespace VELTRANO
