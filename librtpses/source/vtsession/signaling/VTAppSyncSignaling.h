#pragma once

#include "IVTSignaling.h"
#include "IVTSignalingNotification.h"
#include "VTSignalingRecords.h"

#include <VTRoomDelegate.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VELTRANO::Signaling {

/** Label of the room user messages that carry signalling parameters. */
inline constexpr const char* kSignalingMessageLabel = "signaling";

/**
 * Signalling over the room service: a parameter list goes to one client of the room as a user message
 * labelled "signaling" whose text is the list form; such messages from others are parsed back into
 * parameters and handed to the listeners while started.
 *
 * Configuration, start, send and end come from one thread (the engine thread); received messages are
 * parsed on the room client's delivery thread and passed to the listeners there, under the transport's
 * recursive lock. Listeners and room clients are held weakly. Transports on the same room client share
 * one receiver registration there, so each message is parsed once and handed to each started one.
 * Always owned by a shared pointer (create()), so that a message still being delivered while the
 * transport goes cannot reach it.
 */
class VTAppSyncSignaling final : public IVTSignaling,
                                 public std::enable_shared_from_this<VTAppSyncSignaling> {
    struct PrivateTag {
        explicit PrivateTag() = default;
    };

public:
    static std::shared_ptr<VTAppSyncSignaling> create();

    explicit VTAppSyncSignaling(PrivateTag);
    /** Removes the receivers it still has registered with live room clients. */
    ~VTAppSyncSignaling() override;
    VTAppSyncSignaling(const VTAppSyncSignaling&) = delete;
    VTAppSyncSignaling& operator=(const VTAppSyncSignaling&) = delete;
    VTAppSyncSignaling(VTAppSyncSignaling&&) = delete;
    VTAppSyncSignaling& operator=(VTAppSyncSignaling&&) = delete;

    /** The room every message is sent in. */
    void setRoomId(const std::string& roomId);

    /** Adds a room client (held weakly, used in registration order); true. */
    bool setRoomDelegate(const std::shared_ptr<VTRoomDelegate>& delegate);

    bool setNotification(const std::shared_ptr<IVTSignalingNotification>& listener) override;

    /** False when started already, or when a room client is gone or refuses the receiver (receivers
     *  already added to earlier room clients stay until endSignaling). With no room client at all the
     *  start succeeds and nothing is registered. */
    bool startSignaling(const VTStartSignalingParam& start) override;

    /** False when not started or without room clients. Each parameter's text (or "{}" for one that
     *  cannot be written) goes into one list; each live room client sends it to `send.clientId` in
     *  `send.roomId`, or when that is empty in the room set by setRoomId, with the label "signaling".
     *  True when at least one send was issued. */
    bool sendSignalingParam(const VTSendSignalingParam& send) override;

    /** Back to idle; removes every receiver this transport registered. True. */
    bool endSignaling() override;

    /** Hands a received record to each live listener in registration order, only while started. Called
     *  by the room-event receiver on the delivery thread. */
    void notifyUplayer(VTSignalingRecvParams& received);

private:
    std::vector<std::weak_ptr<IVTSignalingNotification>> m_notifications;
    std::vector<std::weak_ptr<VTRoomDelegate>> m_roomDelegates;
    std::string m_roomId;
    std::string m_startClientId;
    int32_t m_state = 0;  // 0 idle, 1 started
    // The room clients this transport receives from (one entry per registration), until it ends.
    std::vector<const VTRoomDelegate*> m_registrations;
    std::recursive_mutex m_lock;
};

}  // namespace VELTRANO::Signaling
