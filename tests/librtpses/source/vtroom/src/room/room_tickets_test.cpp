// The room client's connection tickets against the local room service in both of its ticket orders, over
// a rendezvous double that connects a pair only when both ends joined with the same ticket and lets an
// end that waits alone time out: a second ticket while one is pending is refused and cancelled, the
// partner stops waiting for it, the freed slot asks for the pair again, and a crossing ends in one
// connection.

#include "RoomClientFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace veltrano_test;
using VELTRANO::IVTRoomP2PResultCallback;
using VELTRANO::P2PConnectionParam;
using VELTRANO::P2PResult;
using VELTRANO::VTRoomTimings;
using VELTRANO::TestLoopback::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr auto kConnectTime = std::chrono::milliseconds(150);
constexpr auto kAloneTimeout = std::chrono::milliseconds(3000);

/** Rendezvous of every client's requests: a ticket joined by both of its ends connects them after a
 *  short while; an end alone gives up when its time runs out, as the peer-to-peer client does. */
class Rendezvous {
public:
    struct Connection {
        std::string ticket;
        std::set<std::string> pair;
    };

    Rendezvous() : m_thread([this] { run(); }) {}
    ~Rendezvous() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Rendezvous(const Rendezvous&) = delete;
    Rendezvous& operator=(const Rendezvous&) = delete;

    int32_t join(const std::string& own, const P2PConnectionParam& param,
                 const std::shared_ptr<IVTRoomP2PResultCallback>& callback) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int32_t id = m_nextId++;
        m_accepted[own].push_back(param.pairingTicket);
        End end{own, id, param, callback, Clock::now() + kAloneTimeout};
        auto& ends = m_tickets[param.pairingTicket];
        ends.push_back(end);
        if (ends.size() == 2) {
            const auto at = Clock::now() + kConnectTime;
            for (End& each : ends) {
                each.due = at;
                each.connects = true;
            }
        }
        m_changed.notify_all();
        return id;
    }

    void leave(int32_t id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [ticket, ends] : m_tickets) {
            const auto gone =
                std::remove_if(ends.begin(), ends.end(), [id](const End& e) { return e.id == id; });
            if (gone == ends.end()) {
                continue;
            }
            ends.erase(gone, ends.end());
            for (End& other : ends) {
                other.connects = false;  // the pair never meets now: the other end waits alone
                other.due = std::max(other.due, other.joined + kAloneTimeout);
            }
        }
    }

    std::vector<Connection> connections() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections;
    }
    /** The tickets each client accepted, in order. */
    std::map<std::string, std::vector<std::string>> accepted() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_accepted;
    }
    size_t connectionsOf(const std::string& a, const std::string& b) {
        size_t n = 0;
        for (const Connection& c : connections()) {
            n += c.pair == std::set<std::string>{a, b} ? 1 : 0;
        }
        return n;
    }

private:
    struct End {
        std::string own;
        int32_t id;
        P2PConnectionParam param;
        std::weak_ptr<IVTRoomP2PResultCallback> callback;
        Clock::time_point due;
        bool connects = false;
        Clock::time_point joined = Clock::now();
    };

    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            Clock::time_point next = Clock::now() + std::chrono::milliseconds(50);
            std::vector<std::pair<End, int32_t>> due;
            for (auto& [ticket, ends] : m_tickets) {
                const bool bothDue = ends.size() == 2 && ends[0].connects && ends[0].due <= Clock::now();
                for (auto e = ends.begin(); e != ends.end();) {
                    if (bothDue || (!e->connects && e->due <= Clock::now())) {
                        due.emplace_back(*e, e->connects ? 0 : 1);
                        e = ends.erase(e);
                    } else {
                        next = std::min(next, e->due);
                        ++e;
                    }
                }
                if (bothDue) {
                    m_connections.push_back(
                        {ticket, {due.back().first.own, due.back().first.param.remoteClientId}});
                }
            }
            lock.unlock();
            for (const auto& [end, code] : due) {
                P2PResult result;
                result.requestId = end.id;
                result.resultCode = code;
                result.remoteClientId = end.param.remoteClientId;
                result.ticketId = end.param.pairingTicket;
                result.roomId = end.param.roomId;
                if (code == 0) {
                    result.endpointPairs.resize(1);
                }
                if (auto callback = end.callback.lock()) {
                    callback->onP2PResultCallback(nullptr, result);
                }
            }
            lock.lock();
            m_changed.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stop = false;
    int32_t m_nextId = 100;
    std::map<std::string, std::vector<End>> m_tickets;
    std::map<std::string, std::vector<std::string>> m_accepted;
    std::vector<Connection> m_connections;
    std::thread m_thread;
};

/** One client's end of the rendezvous. */
class RendezvousClient final : public VELTRANO::IVTRoomP2PClient {
public:
    RendezvousClient(Rendezvous& rendezvous, std::string own)
        : m_rendezvous(rendezvous), m_own(std::move(own)) {}
    void setParam(const VELTRANO::P2PClientParam&) override {}
    int32_t requestP2PConnection(const P2PConnectionParam& param,
                                 const std::shared_ptr<IVTRoomP2PResultCallback>& callback) override {
        return m_rendezvous.join(m_own, param, callback);
    }
    int32_t cancelP2PConnection(int32_t requestId) override {
        if (requestId < 0) {
            return 0;
        }
        m_rendezvous.leave(requestId);
        return 1;
    }

private:
    Rendezvous& m_rendezvous;
    std::string m_own;
};

VTRoomTimings ticketTimings() {
    VTRoomTimings timings;
    timings.connectLimitMs = 10000;
    timings.subscriptionLimitMs = 1500;
    timings.reaskFirstMs = 200;
    timings.reaskLimitMs = 1600;
    timings.reaskAnswerMs = 1500;
    return timings;
}

struct TicketCase {
    const char* name;
    const char* order;
    int members;
    int enterGapMs;         // between two members' entries
    bool bothAskAgain;      // afterwards the first two ask for each other at once (a crossing)
    bool refusalsExpected;  // the order hands a busy member a second ticket
    friend void PrintTo(const TicketCase& c, std::ostream* os) { *os << c.name; }
};

class RoomTickets : public ::testing::TestWithParam<TicketCase> {
protected:
    RealtimeService service;
};

TEST_P(RoomTickets, EveryPairConnectsOnce) {
    const TicketCase& c = GetParam();
    service.control("config", std::string(R"({"ticketOrder":")") + c.order + "\"}");
    addRoom(service, "R", "user-1", R"(,"maxMemberCount":10)");
    Rendezvous rendezvous;
    std::vector<std::unique_ptr<RoomClient>> clients;
    std::vector<std::string> ids;
    for (int i = 1; i <= c.members; ++i) {
        ids.push_back("client-" + std::to_string(i));
        clients.push_back(
            std::make_unique<RoomClient>(service, "user-" + std::to_string(i), ids.back(), ticketTimings(),
                                         std::make_shared<RendezvousClient>(rendezvous, ids.back())));
    }
    for (auto& client : clients) {
        ASSERT_TRUE(client->enter("R"));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.enterGapMs));
    }
    const auto allConnected = [&] {
        for (size_t i = 0; i < ids.size(); ++i) {
            for (size_t j = i + 1; j < ids.size(); ++j) {
                if (rendezvous.connectionsOf(ids[i], ids[j]) == 0) {
                    return false;
                }
            }
        }
        return true;
    };
    ASSERT_TRUE(waitUntil(allConnected, std::chrono::seconds(60)));
    if (c.bothAskAgain) {
        // Both ends have told the service of their connections: a ticket still open at both ends would
        // itself answer the asks.
        ASSERT_TRUE(waitUntil(
            [&] {
                return requestsOf(service, "CreateConnectionComplete").size() >=
                       2 * rendezvous.connections().size();
            },
            kDeadline));
        std::thread other([&] { EXPECT_TRUE(clients[1]->room->requestConnection(ids[0], "R", "sound")); });
        EXPECT_TRUE(clients[0]->room->requestConnection(ids[1], "R", "sound"));
        other.join();
        ASSERT_TRUE(waitUntil([&] { return rendezvous.connectionsOf(ids[0], ids[1]) >= 2; }, kDeadline));
    }
    // Whatever asks are still under way settle; nothing connects a pair once more meanwhile.
    std::this_thread::sleep_for(kAloneTimeout + std::chrono::milliseconds(500));

    for (size_t i = 0; i < ids.size(); ++i) {
        for (size_t j = i + 1; j < ids.size(); ++j) {
            const size_t expected = c.bothAskAgain && i == 0 && j == 1 ? 2 : 1;
            EXPECT_EQ(rendezvous.connectionsOf(ids[i], ids[j]), expected) << ids[i] << " and " << ids[j];
        }
    }
    // No client accepted a ticket twice.
    for (const auto& [client, tickets] : rendezvous.accepted()) {
        EXPECT_EQ(std::set<std::string>(tickets.begin(), tickets.end()).size(), tickets.size()) << client;
    }
    // Every ticket a client refused was cancelled by it at the service, and the refusing client asked for
    // that pair again unless its partner did first.
    size_t refused = 0;
    for (auto& client : clients) {
        for (const auto& event : client->log.of(RoomEventKind::peerConnectionResult)) {
            if (event.result == 0) {
                continue;
            }
            const auto& ticket = event.connectionInfo.ticketId;
            const auto cancels =
                fromClient(requestsOf(service, "CancelConnectionComplete", ticket), client->id);
            EXPECT_EQ(cancels.size(), 1u) << client->id << " " << ticket;
            ++refused;
        }
    }
    if (c.refusalsExpected) {
        EXPECT_GT(refused, 0u);
        EXPECT_FALSE(requestsOf(service, "ReconnectionTicket").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, RoomTickets,
    ::testing::Values(TicketCase{"one_at_a_time_3_together", "one-at-a-time", 3, 0, false, false},
                      TicketCase{"all_at_once_3_together", "all-at-once", 3, 0, false, true},
                      TicketCase{"all_at_once_5_together", "all-at-once", 5, 0, false, true},
                      TicketCase{"all_at_once_4_apart", "all-at-once", 4, 400, false, true},
                      TicketCase{"one_at_a_time_crossing", "one-at-a-time", 2, 0, true, false},
                      TicketCase{"all_at_once_crossing", "all-at-once", 2, 0, true, false}),
    [](const ::testing::TestParamInfo<TicketCase>& tested) { return std::string(tested.param.name); });

// The same ticket handed twice in a row to both members of a pair, as a service without the crossing
// rule would after both asked: each takes the first and refuses the second, and the pair connects once.
TEST(RoomTicketsCrossing, TwoTicketsForOnePairEndInOneConnection) {
    RealtimeService service;
    service.control("config", R"({"ticketOrder":"all-at-once"})");
    addRoom(service, "R", "user-1");
    Rendezvous rendezvous;
    RoomClient a(service, "user-1", "client-1", ticketTimings(),
                 std::make_shared<RendezvousClient>(rendezvous, "client-1"));
    ASSERT_TRUE(a.enter("R"));
    RoomClient b(service, "user-2", "client-2", ticketTimings(),
                 std::make_shared<RendezvousClient>(rendezvous, "client-2"));
    ASSERT_TRUE(b.enter("R"));
    ASSERT_TRUE(waitUntil([&] { return rendezvous.connectionsOf("client-1", "client-2") == 1; }, kDeadline));
    // Both ends have told the service of the first connection, so both slots are free: a ticket that
    // came while a slot still waited for that report would be refused, and the pair asked for again.
    ASSERT_TRUE(
        waitUntil([&] { return requestsOf(service, "CreateConnectionComplete").size() >= 2; }, kDeadline));
    for (const char* ticket : {"T-one", "T-two"}) {
        for (const char* to : {"client-1", "client-2"}) {
            service.control("publish",
                            std::string(R"({"clientId":")") + to +
                                R"(","target":"client","type":"connectionRequest","payload":)"
                                R"({"roomId":"R","connectionTicketId":")" +
                                ticket +
                                R"(","connectionServerType":"nsgm","connectionParam":"",)"
                                R"("connectionServerURL":"nsgm://127.0.0.1:7300",)"
                                R"("connectionRequestType":"sound","clientIds":["client-1","client-2"]}})");
        }
    }
    ASSERT_TRUE(waitUntil([&] { return rendezvous.connectionsOf("client-1", "client-2") == 2; }, kDeadline));
    std::this_thread::sleep_for(kAloneTimeout + std::chrono::milliseconds(500));
    EXPECT_EQ(rendezvous.connectionsOf("client-1", "client-2"), 2u);
    const auto accepted = rendezvous.accepted();
    EXPECT_EQ(accepted.at("client-1").back(), "T-one");
    EXPECT_EQ(accepted.at("client-2").back(), "T-one");
    for (const RoomClient* client : {&a, &b}) {
        EXPECT_EQ(fromClient(requestsOf(service, "CancelConnectionComplete", "T-two"), client->id).size(),
                  1u);
    }
    EXPECT_TRUE(requestsOf(service, "ReconnectionTicket").empty());
}

}  // namespace
