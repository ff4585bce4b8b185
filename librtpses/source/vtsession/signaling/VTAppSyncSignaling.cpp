#include "VTAppSyncSignaling.h"

#include "SignalingParamFactory.h"

#include <RoomEventObject.h>
#include <SignalingJson.h>
#include <vtinternallog.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace VELTRANO::Signaling {
namespace {

using TextFields = std::map<std::string, std::string>;

void signalingLog(const std::string& message, IVTInternalLog::LEVEL level) {
    addILog(message, IVTInternalLog::SIGNALING, level);
}
void signalingLog(const std::string& message, const TextFields& fields, IVTInternalLog::LEVEL level) {
    addILog(message, fields, IVTInternalLog::SIGNALING, level);
}

/**
 * The signalling receiver's registration with one room client, shared by every transport that uses that
 * room client. The room client removes receivers by function, not by owner, so transports registering
 * the same function each on their own would remove one another's registrations; and it delivers outside
 * its receiver lock, so an owner may be called while being destroyed. Hence one registration per room
 * client, whose owner is this hub: never destroyed, holding its transports weakly.
 */
class ReceiverHub final {
public:
    /** The hub of a room client, made on first use. */
    static ReceiverHub& of(const VTRoomDelegate* delegate) {
        static std::mutex* const mutex = new std::mutex();
        static auto* const hubs = new std::map<const VTRoomDelegate*, std::unique_ptr<ReceiverHub>>();
        std::lock_guard<std::mutex> lock(*mutex);
        std::unique_ptr<ReceiverHub>& hub = (*hubs)[delegate];
        if (!hub) {
            hub.reset(new ReceiverHub());
        }
        return *hub;
    }

    /** Adds `transport`; registers the receiver with the room client when it is the first. */
    bool attach(const std::shared_ptr<VTRoomDelegate>& delegate, VTAppSyncSignaling* transport) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_delegate.lock() != delegate) {
            // A room client that went away without its transports ending: a new one may have its address.
            m_delegate = delegate;
            m_transports.clear();
        }
        if (m_transports.empty() && !delegate->addRoomEventReceiver(makeReceiver(), this)) {
            return false;
        }
        m_transports.emplace_back(transport, transport->weak_from_this());
        return true;
    }

    /** Removes one entry of `transport`; removes the receiver from the room client after the last. */
    void detach(const VTAppSyncSignaling* transport) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto entry = std::find_if(m_transports.begin(), m_transports.end(),
                                        [transport](const auto& e) { return e.first == transport; });
        if (entry == m_transports.end()) {
            return;
        }
        m_transports.erase(entry);
        const std::shared_ptr<VTRoomDelegate> delegate = m_delegate.lock();
        if (m_transports.empty() && delegate) {
            (void)delegate->delRoomEventReceiver(makeReceiver());
        }
    }

    /** The transports still alive, one per registration, in registration order. */
    std::vector<std::shared_ptr<VTAppSyncSignaling>> transports() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::shared_ptr<VTAppSyncSignaling>> live;
        for (const auto& entry : m_transports) {
            if (auto transport = entry.second.lock()) {
                live.push_back(std::move(transport));
            }
        }
        return live;
    }

private:
    ReceiverHub() = default;

    static RoomEventReceiver makeReceiver();

    std::mutex m_mutex;
    std::weak_ptr<VTRoomDelegate> m_delegate;
    std::vector<std::pair<const VTAppSyncSignaling*, std::weak_ptr<VTAppSyncSignaling>>> m_transports;
};

/** Parses the elements of a signalling message into parameters, logging as it goes. */
SignalingParamList readParams(const picojson::array& elements) {
    SignalingParamList params;
    for (const picojson::value& element : elements) {
        if (!element.is<picojson::object>()) {
            continue;
        }
        const picojson::object& object = element.get<picojson::object>();
        const auto paramType = object.find("paramType");
        const auto signalingId = object.find("signalingId");
        if (paramType == object.end() || signalingId == object.end() ||
            !paramType->second.is<std::string>() || !signalingId->second.is<std::string>()) {
            continue;
        }
        const TextFields identity{{"param", paramType->second.get<std::string>()},
                                  {"signalingId", signalingId->second.get<std::string>()}};
        std::shared_ptr<IVTSignalingParam> param = createSignalingParamFromParamType(
            paramType->second.get<std::string>(), signalingId->second.get<std::string>());
        signalingLog("create param", identity, param ? IVTInternalLog::INFO : IVTInternalLog::DEBUG);
        if (!param) {
            continue;
        }
        const std::string text = element.serialize();
        const bool isRead = param->setParamFromJson(text);
        signalingLog("create param", TextFields{{"value", text}}, IVTInternalLog::VERBOSE);
        // A parameter that did not read holds its reset values, which for "srtp" are exactly the
        // accepted ones: it must not reach the listener, so the member's set stays incomplete.
        if (!isRead) {
            signalingLog("parse error param", identity, IVTInternalLog::DEBUG);
            continue;
        }
        params.push_back(std::move(param));
    }
    return params;
}

/*
 * Receiver of every room event of a room client that transports are registered with. A plain function,
 * since the room client removes receivers by function address; the room client's hub comes as the owner.
 * Parses each signalling message once and hands the parameters to every transport of the hub.
 *
 *   room event 8, label "signaling", message text:
 *   [ {"paramType": "...", "signalingId": "...", <own members>}, {...}, ... ]
 */
bool signalingRoomEventReceiver(RoomEventObject& event) {
    try {
        VTSignalingRecvParams received;
        received.clientId = event.userMessage.clientId;
        if (event.owner == nullptr || event.kind != RoomEventKind::userMessageReceived ||
            event.userMessage.label != kSignalingMessageLabel) {
            return false;
        }
        const std::vector<std::shared_ptr<VTAppSyncSignaling>> transports =
            static_cast<ReceiverHub*>(event.owner)->transports();
        if (transports.empty()) {
            return false;
        }
        picojson::value message;
        std::string error;
        if (!SignalingJson::parseValue(event.userMessage.message, message, error)) {
            signalingLog("parse error", TextFields{{"err", error}}, IVTInternalLog::ERR);
            return false;
        }
        if (message.is<picojson::array>()) {
            received.params = readParams(message.get<picojson::array>());
        }
        if (received.params.empty()) {
            signalingLog("parse error no params", IVTInternalLog::DEBUG);
            return false;
        }
        for (const std::shared_ptr<VTAppSyncSignaling>& transport : transports) {
            transport->notifyUplayer(received);
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

RoomEventReceiver ReceiverHub::makeReceiver() {
    return RoomEventReceiver(&signalingRoomEventReceiver);
}

void detachAll(const std::vector<const VTRoomDelegate*>& registrations, const VTAppSyncSignaling* transport) {
    for (const VTRoomDelegate* delegate : registrations) {
        ReceiverHub::of(delegate).detach(transport);
    }
}

}  // namespace

std::shared_ptr<VTAppSyncSignaling> VTAppSyncSignaling::create() {
    return std::make_shared<VTAppSyncSignaling>(PrivateTag());
}

VTAppSyncSignaling::VTAppSyncSignaling(PrivateTag) {}

VTAppSyncSignaling::~VTAppSyncSignaling() {
    detachAll(m_registrations, this);
}

void VTAppSyncSignaling::setRoomId(const std::string& roomId) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_roomId = roomId;
}

bool VTAppSyncSignaling::setRoomDelegate(const std::shared_ptr<VTRoomDelegate>& delegate) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_roomDelegates.push_back(delegate);
    return true;
}

bool VTAppSyncSignaling::setNotification(const std::shared_ptr<IVTSignalingNotification>& listener) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_notifications.push_back(listener);
    return true;
}

bool VTAppSyncSignaling::startSignaling(const VTStartSignalingParam& start) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_state != 0) {
        return false;
    }
    const std::vector<std::weak_ptr<VTRoomDelegate>> delegates = m_roomDelegates;
    for (const std::weak_ptr<VTRoomDelegate>& entry : delegates) {
        const std::shared_ptr<VTRoomDelegate> delegate = entry.lock();
        if (!delegate || !ReceiverHub::of(delegate.get()).attach(delegate, this)) {
            return false;
        }
        m_registrations.push_back(delegate.get());
    }
    m_state = 1;
    m_startClientId = start.clientId;
    return true;
}

bool VTAppSyncSignaling::sendSignalingParam(const VTSendSignalingParam& send) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_state != 1 || m_roomDelegates.empty()) {
        return false;
    }
    try {
        const roomUserMessage message{send.roomId.empty() ? m_roomId : send.roomId, send.clientId,
                                      kSignalingMessageLabel, getParamListJsonString(send.params)};
        const std::vector<std::weak_ptr<VTRoomDelegate>> delegates = m_roomDelegates;
        bool isSent = false;
        for (const std::weak_ptr<VTRoomDelegate>& entry : delegates) {
            if (const std::shared_ptr<VTRoomDelegate> delegate = entry.lock()) {
                isSent = delegate->sendUserMessage(message) || isSent;
            }
        }
        return isSent;
    } catch (const std::exception&) {
        return false;
    }
}

bool VTAppSyncSignaling::endSignaling() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_state = 0;
    detachAll(m_registrations, this);
    m_registrations.clear();
    return true;
}

void VTAppSyncSignaling::notifyUplayer(VTSignalingRecvParams& received) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_state != 1) {
        return;
    }
    // A listener may call back into the transport, even add a listener: walk a copy.
    const std::vector<std::weak_ptr<IVTSignalingNotification>> listeners = m_notifications;
    for (const std::weak_ptr<IVTSignalingNotification>& entry : listeners) {
        if (const std::shared_ptr<IVTSignalingNotification> listener = entry.lock()) {
            listener->onRecvRemoteParams(received);
        }
    }
}

}  // namespace VELTRANO::Signaling
