/*
 * A RoomClient registers its token with the service, assembles a VTRoom from a WebSocket client, a
 * peer-to-peer client and timings, and attaches its EventLog as the receiver. Tests then act
 * through `room` and compare three records: the events in the log, the calls the scripted double
 * took, and the requests the service got, narrowed by requestsOf and fromClient. The double and
 * the log each guard their records with their own mutex and hand out copies, so a test can read
 * them while callbacks arrive on other threads.
 */
#pragma once

// Room clients against the local room service: a test account, a scripted peer-to-peer client at the
// boundary the real one will take, and a receiver that records every room event.

#include <VTFixedUriDataSource.h>
#include <VTRoom.h>
#include <VTBeastWebSocketPort.h>
#include <WaitUntil.h>

#include "RealtimeService.h"

#include <picojson.h>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltrano_test {

using VELTRANO::RoomEventKind;
using VELTRANO::RoomEventObject;

// Waits return as soon as their condition holds, so only a failing case spends the whole time.
constexpr std::chrono::seconds kDeadline{20};

// The values are fixed at construction, so the getters need no lock whichever thread calls them.
class TestAccount final : public VELTRANO::AccountDataSource {
public:
    TestAccount(std::string userId, std::string clientId, std::string token)
        : m_userId(std::move(userId)), m_clientId(std::move(clientId)), m_token(std::move(token)) {}
    std::string getUserId() const override { return m_userId; }
    std::string getClientId() const override { return m_clientId; }
    std::string getAccessToken() const override { return m_token; }

private:
    std::string m_userId;
    std::string m_clientId;
    std::string m_token;
};

/**
 * Records requests and cancels; request ids count up from 100 unless refusing. It can answer a request
 * on another thread before returning its id, or hold requests until released.
 */
class ScriptedP2PClient final : public VELTRANO::IVTRoomP2PClient {
public:
    void setParam(const VELTRANO::P2PClientParam&) override {}
    // The request is recorded and its id taken before any hold, so requests() and lastId() already
    // show a call that is still held. A refused call returns -1 and uses up no id: after 100, a
    // refusal leaves 101 for the next one.
    int32_t requestP2PConnection(
        const VELTRANO::P2PConnectionParam& param,
        const std::shared_ptr<VELTRANO::IVTRoomP2PResultCallback>& callback) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_requests.push_back(param);
        const int32_t id = m_refuse ? -1 : m_nextId++;
        // Counts calls that are in the wait below. Without a hold the wait never releases the
        // mutex, so no other thread can see the count above zero.
        ++m_inside;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_hold; });
        --m_inside;
        // Copied while the lock is held, because it is read after the unlock. An answer set during
        // a hold therefore applies to the held request too.
        const std::optional<int32_t> answer = m_answer;
        // The callback may come back into this object, for example to cancel. With the mutex still
        // locked that would deadlock, since this call joins the callback's thread.
        lock.unlock();
        if (answer && id >= 0) {
            VELTRANO::P2PResult result;
            result.requestId = id;
            result.resultCode = *answer;
            result.remoteClientId = param.remoteClientId;
            result.ticketId = param.pairingTicket;
            result.roomId = param.roomId;
            // The join makes the result arrive before the id is known to the caller, and keeps the
            // captured locals alive. The calling thread is blocked meanwhile, so a callback that
            // waits for this call to return would never finish.
            std::thread([&] { callback->onP2PResultCallback(nullptr, result); }).join();
        }
        return id;
    }
    // Records every id it is given, negative ones included, and does not check that the id was
    // ever issued.
    int32_t cancelP2PConnection(int32_t requestId) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_cancels.push_back(requestId);
        return requestId >= 0 ? 1 : 0;
    }
    std::vector<VELTRANO::P2PConnectionParam> requests() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    std::vector<int32_t> cancels() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_cancels;
    }
    // Gives 99 until a request has taken an id; refused requests do not change it.
    int32_t lastId() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nextId - 1;
    }
    void refuse(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_refuse = on;
    }
    /** Each request's result, with this code, comes before the request returns. */
    void answerBeforeReturning(int32_t resultCode) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answer = resultCode;
    }
    void hold(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = on;
        m_changed.notify_all();
    }
    // Needs hold(true) beforehand, and returns false if no request is waiting by the deadline.
    bool waitForHeldRequest() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] { return m_inside > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<VELTRANO::P2PConnectionParam> m_requests;
    std::vector<int32_t> m_cancels;
    int32_t m_nextId = 100;
    bool m_refuse = false;
    bool m_hold = false;
    int m_inside = 0;
    std::optional<int32_t> m_answer;
};

class EventLog {
public:
    // Static because the room takes a plain function and a pointer; `owner` must be the EventLog
    // registered with it.
    static bool receive(RoomEventObject& event) {
        auto* log = static_cast<EventLog*>(event.owner);
        std::lock_guard<std::mutex> lock(log->m_mutex);
        log->m_events.push_back(event);
        return true;
    }
    std::vector<RoomEventObject> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<RoomEventObject> of(RoomEventKind kind) {
        std::vector<RoomEventObject> found;
        for (const auto& event : events()) {
            if (event.kind == kind) {
                found.push_back(event);
            }
        }
        return found;
    }
    size_t count(RoomEventKind kind) { return of(kind).size(); }
    // `n` counts from the start of the log, not from this call: to wait for a second event of a
    // kind, pass 2.
    bool waitFor(RoomEventKind kind, size_t n = 1) {
        return VELTRANO::TestLoopback::waitUntil([&] { return count(kind) >= n; }, kDeadline);
    }

private:
    std::mutex m_mutex;
    std::vector<RoomEventObject> m_events;
};

// Replaces whatever `out` held with one fixed IPv4 entry that is up, so the list does not depend
// on the machine.
inline bool oneUsableInterface(std::vector<VELTRANO::AppSync::NetworkInterfaceEntry>& out) {
    VELTRANO::AppSync::NetworkInterfaceEntry entry;
    entry.name = "test0";
    entry.isUp = true;
    entry.family = AF_INET;
    entry.address = {192, 0, 2, 1};
    out = {entry};
    return true;
}

/** One room client with its own journal, events and peer-to-peer double, signed in to `service`. */
struct RoomClient {
    /** `p2pClient`, when given, takes the place of the scripted double. */
    RoomClient(RealtimeService& service, const std::string& userId, const std::string& clientId,
               const VELTRANO::VTRoomTimings& timings = VELTRANO::VTRoomTimings{},
               std::shared_ptr<VELTRANO::IVTRoomP2PClient> p2pClient = {})
        : id(clientId) {
        const std::string token = "token-" + clientId;
        service.addToken(token, userId);
        VELTRANO::VTRoomParts parts;
        parts.wsClient = VELTRANO::AppSync::IVTAppSyncWSClient::createInstance(
            VELTRANO::AppSync::VTBeastWebSocketPort::create(oneUsableInterface));
        // With a client passed in, `p2p` is not connected to the room and its records stay empty.
        parts.p2pClient = p2pClient ? std::move(p2pClient) : p2p;
        parts.timings = timings;
        room = VELTRANO::VTRoom::create(parts);
        room->setURIDataSource(
            std::make_shared<VELTRANO::VTFixedUriDataSource>("127.0.0.1:" + std::to_string(service.port())));
        room->setAccountDataSource(std::make_shared<TestAccount>(userId, clientId, token));
        EXPECT_TRUE(room->addRoomEventReceiver(EventLog::receive, &log));
    }
    ~RoomClient() {
        if (room) {
            // Runs while `log` and `p2p` still exist, so events raised by the clean-up have
            // somewhere to go.
            room->cleanUp();
        }
    }
    // The room holds the address of `log`, so a copy's events would land in the original's log.
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    int32_t state() {
        VELTRANO::IVTRoom::ClientState out{};
        return static_cast<int32_t>(room->getState(out));
    }

    bool enter(const std::string& roomId) {
        VELTRANO::VTRoomDelegate::roomEnterParam param;
        param.roomId = roomId;
        return room->enterRoom(param);
    }

    std::string id;
    std::shared_ptr<ScriptedP2PClient> p2p = std::make_shared<ScriptedP2PClient>();
    // Declared before `room`, so it is destroyed after it.
    EventLog log;
    std::shared_ptr<VELTRANO::VTRoom> room;
};

/** The GraphQL requests the service received with the operation `name`, optionally holding `text`. */
inline std::vector<picojson::value> requestsOf(RealtimeService& service, const std::string& name,
                                               const std::string& text = std::string()) {
    std::vector<picojson::value> found;
    // The list is cumulative, so callers compare totals, not new arrivals.
    const picojson::value answer = service.control("requests");
    for (const auto& record : answer.get("requests").get<picojson::array>()) {
        const picojson::value& op = record.get("operationName");
        // The type is checked first because picojson's get fails on a value of another type.
        // `text` is matched as a substring of the serialised variables, so "T-1" also finds
        // "T-10".
        if (op.is<std::string>() && op.get<std::string>() == name &&
            (text.empty() || record.get("variables").serialize().find(text) != std::string::npos)) {
            found.push_back(record);
        }
    }
    return found;
}

/** The records of `records` that `clientId` sent. */
inline std::vector<picojson::value> fromClient(const std::vector<picojson::value>& records,
                                               const std::string& clientId) {
    std::vector<picojson::value> found;
    for (const auto& record : records) {
        // Each record needs an `input` object in its variables; only a missing or non-string
        // clientId is skipped quietly.
        const picojson::value& sender = record.get("variables").get("input").get("clientId");
        if (sender.is<std::string>() && sender.get<std::string>() == clientId) {
            found.push_back(record);
        }
    }
    return found;
}

// `extra` is pasted in before the closing brace, so it must start with a comma, as in
// `,"members":[]`. Nothing is escaped, so ids must not contain quotes.
inline std::string addRoom(RealtimeService& service, const std::string& roomId,
                           const std::string& ownerUserId, const std::string& extra = std::string()) {
    return service
        .control("addRoom", R"({"roomId":")" + roomId + R"(","name":"n","ownerUserId":")" + ownerUserId +
                                "\"" + extra + "}")
        .get("roomId")
        .get<std::string>();
}

}  // namespace veltrano_test
