#pragma once

#include "IRTPSESSignalingManager.h"
#include "IVTSignalingNotification.h"
#include "VTAppSyncSignaling.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace VELTRANO::Session {

/**
 * The signalling manager over VTAppSyncSignaling. Engine thread, except onRecvRemoteParams, which the
 * transport calls on the room client's delivery thread. Made by IRTPSESSignalingManager::createInstance.
 */
class RTPSESSignalingManager final : public IRTPSESSignalingManager,
                                     public Signaling::IVTSignalingNotification,
                                     public std::enable_shared_from_this<RTPSESSignalingManager> {
public:
    RTPSESSignalingManager();
    ~RTPSESSignalingManager() override = default;
    RTPSESSignalingManager(const RTPSESSignalingManager&) = delete;
    RTPSESSignalingManager& operator=(const RTPSESSignalingManager&) = delete;
    RTPSESSignalingManager(RTPSESSignalingManager&&) = delete;
    RTPSESSignalingManager& operator=(RTPSESSignalingManager&&) = delete;

    /** Each start runs on a transport of its own, so that room clients and listeners of an earlier start
     *  are not used again. False as well when the manager is not owned by a shared pointer. */
    bool startSignaling(const RTPSESSignalingStartParam& param) override;
    bool sendSignalingParam(const RTPSESSignalingSendParam& param) override;
    bool endSignaling() override;

    /** Passes the record to the start's notification while started; drops it otherwise. */
    void onRecvRemoteParams(Signaling::VTSignalingRecvParams& received) override;

private:
    std::shared_ptr<Signaling::VTAppSyncSignaling> m_transport;
    bool m_isTransportUsed = false;  // engine thread only
    std::atomic<bool> m_isStarted{false};
    // Written by startSignaling on the engine thread, read on the delivery thread.
    std::mutex m_notificationMutex;
    std::shared_ptr<Signaling::IVTSignalingNotification> m_notification;
};

}  // namespace VELTRANO::Session
