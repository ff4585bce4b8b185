/*
 * Puts a start, send and end interface over a replaceable transport and relays what that transport
 * receives. The manager registers itself as the transport's listener, and onRecvRemoteParams
 * passes each record on to the notification given at start. The atomic started flag gates both
 * sending and relaying.
 */
#include "RTPSESSignalingManager.h"

#include <exception>

namespace VELTRANO::Session {

std::shared_ptr<IRTPSESSignalingManager> IRTPSESSignalingManager::createInstance() {
    try {
        return std::make_shared<RTPSESSignalingManager>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

RTPSESSignalingManager::RTPSESSignalingManager() : m_transport(Signaling::VTAppSyncSignaling::create()) {}

bool RTPSESSignalingManager::startSignaling(const RTPSESSignalingStartParam& param) {
    // weak_from_this() yields an empty pointer when no shared pointer owns the manager, where
    // shared_from_this() would throw.
    const std::shared_ptr<RTPSESSignalingManager> self = weak_from_this().lock();
    if (m_isStarted || !self) {
        return false;
    }
    try {
        // The transport can only add room clients and listeners, never drop them: a restart with the
        // earlier ones still in place would send through an old room client and deliver twice.
        if (m_isTransportUsed) {
            m_transport = Signaling::VTAppSyncSignaling::create();
        }
        // Set before the setup calls, so that a start failing halfway also makes the next attempt
        // take a new transport.
        m_isTransportUsed = true;
        {
            std::lock_guard<std::mutex> lock(m_notificationMutex);
            m_notification = param.notification;
        }
        (void)m_transport->setRoomDelegate(param.roomDelegate);
        (void)m_transport->setNotification(self);
        // Room client, listener and room go in first, since the transport registers with the room
        // clients it holds when it starts. A null room client makes that start return false.
        m_transport->setRoomId(param.roomId);
        m_isStarted = m_transport->startSignaling(Signaling::VTStartSignalingParam{param.clientId});
        return m_isStarted;
    } catch (const std::exception&) {
        return false;
    }
}

bool RTPSESSignalingManager::sendSignalingParam(const RTPSESSignalingSendParam& param) {
    if (!m_isStarted) {
        return false;
    }
    try {
        return m_transport->sendSignalingParam(
            Signaling::VTSendSignalingParam{param.destination, param.params, param.roomId});
    } catch (const std::exception&) {
        return false;
    }
}

bool RTPSESSignalingManager::endSignaling() {
    if (!m_isStarted) {
        return false;
    }
    (void)m_transport->endSignaling();
    // The transport's lock is held during delivery, so by now a delivery running on another thread
    // has finished.
    m_isStarted = false;
    return true;
}

void RTPSESSignalingManager::onRecvRemoteParams(Signaling::VTSignalingRecvParams& received) {
    if (!m_isStarted) {
        return;
    }
    std::shared_ptr<Signaling::IVTSignalingNotification> notification;
    {
        std::lock_guard<std::mutex> lock(m_notificationMutex);
        // Copied so that the listener stays alive and runs without the mutex held.
        notification = m_notification;
    }
    if (notification) {
        notification->onRecvRemoteParams(received);
    }
}

}  // namespace VELTRANO::Session
