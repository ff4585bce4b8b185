#pragma once

#include "ChatControllerDependency.h"

#include <IChatController.h>
#include <RoomEventObject.h>
#include <VTRoomDelegate.h>
#include <VTRoomRecords.h>
#include <mqueue.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace VELTRANO {

/**
 * The room chat: lines the studio sends wait in a queue and go out one at a time from a sender thread
 * of its own, since a send blocks until the room service answered; chat events from the bus are decoded
 * and handed to the studio.
 *
 * The sender holds the controller alive while it runs, so the owner calls `finalize` before letting go.
 * Public operations run on the main thread; the sender only takes from the queue and calls the room
 * client.
 */
class ChatController final : public IChatController, public std::enable_shared_from_this<ChatController> {
public:
    /** Both are kept weakly; nothing runs until `initialize`. */
    ChatController(const std::shared_ptr<ChatControllerDependency>& dependency,
                   const std::shared_ptr<VTRoomDelegate>& room);
    ~ChatController() override;
    ChatController(const ChatController&) = delete;
    ChatController& operator=(const ChatController&) = delete;
    ChatController(ChatController&&) = delete;
    ChatController& operator=(ChatController&&) = delete;

    /** Starts the sender, then listens for room events. */
    void initialize() override;
    /** Stops listening, then ends the sender: a send in flight is waited for, lines still queued are
     *  dropped unsent. */
    void finalize() override;

    /** Ends a running sender (as `stopThread`), empties the queue and starts a new sender. */
    void startThread();
    /** Ends the sender, waiting for a send in flight; empties the queue. Nothing when none runs. */
    void stopThread();
    /** The bus subscription for room events, owned by this controller. */
    void subscribe();
    void unsubscribe();

    /**
     * Encodes the line and queues it for `room_id`; the room client later sends it from its own client
     * id. A line that cannot be encoded is logged and not queued.
     */
    void sendChatMessage(const std::string& room_id, const std::string& user_id, const std::string& nickname,
                         const std::string& text, bool forwarding) override;
    /** Lines still waiting are dropped when the sender next takes one; that one is still sent. */
    void discardQueuedChatMessages() override;

    /** A chat event (kind 6) of a named room is decoded and received; every other event is ignored. */
    void handleRoomNotification(const RoomEventObject& event);
    /** Hands the line to the studio, when the dependency is alive and gives one. */
    void receiveChatMessage(const std::string& room_id, const std::string& client_id,
                            const std::string& user_id, const std::string& nickname, const std::string& text,
                            bool forwarding);

private:
    /** An empty element carries no line: it only wakes the sender to look at the flags. */
    using Element = std::optional<roomChatMessage>;

    static void runSender(const std::weak_ptr<ChatController>& weak);
    /** One send; a fault of the room client is logged and the sender goes on with the next line. */
    void sendOne(VTRoomDelegate& room, const roomChatMessage& message) const;
    /** `stopThread` with `m_lock` held. */
    void stopSenderLocked();

    std::weak_ptr<ChatControllerDependency> m_dependency;
    std::weak_ptr<VTRoomDelegate> m_room;
    std::thread m_sender;
    std::mutex m_lock;
    // Set on the main thread, read by the sender after it took an element (and after each send).
    std::atomic<bool> m_stop_requested{false};
    std::atomic<bool> m_discard_requested{false};
    mqueue::MessageQueue<Element> m_queue;
};

}  // namespace VELTRANO
