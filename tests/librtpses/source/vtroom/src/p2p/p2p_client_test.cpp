// The peer-to-peer client's own logic with the manager calls scripted and a manual clock: the handle
// record it builds from a ticket, how each manager outcome maps to a result, time-outs and the closing
// of connected handles, cancels and the stop. One case runs the maintenance thread itself.

#include <VTRoomP2PClientNSGM.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using VELTRANO::P2PConnectionParam;
using VELTRANO::P2PResult;
using VELTRANO::VTRoomP2PClientNSGM;

netc_addr ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    netc_addr addr{};
    addr.family = NETC_AF_INET4;
    addr.addr[0] = a;
    addr.addr[1] = b;
    addr.addr[2] = c;
    addr.addr[3] = d;
    return addr;
}

bool sameAddr(const netc_addr& x, const netc_addr& y) {
    return x.family == y.family && std::memcmp(x.addr, y.addr, sizeof(x.addr)) == 0;
}

/** What the client asked of the manager; the answers it gets are set beforehand. */
struct ScriptedManager {
    struct Created {
        nsgm_group_param param;
        bool hasPortcheck = false;
        netc_endpoint portcheck[2] = {};
    };

    std::mutex mutex;
    std::vector<Created> created;
    std::vector<std::string> calls;  // "join 3", "close 3", "cancel 3 2", "bye 3", "export 3 77", "delete 9"
    uint32_t nextHandle = 0;
    std::optional<uint32_t> createResult;  // instead of the next handle
    uint32_t joinResult = NSGM_OK;
    uint32_t exportResult = NSGM_OK;
    nsgm_export_info exportInfo{};
    std::map<std::string, netc_addr> hosts{{"rendezvous.test", ipv4(127, 0, 0, 5)},
                                           {"pcs1.test", ipv4(127, 0, 0, 6)},
                                           {"pcs2.test", ipv4(127, 0, 0, 7)}};

    void log(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

    VELTRANO::VTRoomP2PClientOptions options(int64_t* clock) {
        VELTRANO::VTRoomP2PClientOptions o;
        o.calls.createHandle = [this](const nsgm_group_param* p) {
            std::lock_guard<std::mutex> lock(mutex);
            Created c{*p};
            if (p->portcheck_servers != nullptr) {
                c.hasPortcheck = true;
                c.portcheck[0] = p->portcheck_servers[0];
                c.portcheck[1] = p->portcheck_servers[1];
            }
            created.push_back(c);
            return createResult ? *createResult : nextHandle++;
        };
        o.calls.join = [this](uint32_t h) {
            log("join " + std::to_string(h));
            return joinResult;
        };
        o.calls.closeHandle = [this](uint32_t h) {
            log("close " + std::to_string(h));
            return NSGM_OK;
        };
        o.calls.cancel = [this](uint32_t h, uint32_t what) {
            log("cancel " + std::to_string(h) + " " + std::to_string(what));
            return NSGM_OK;
        };
        o.calls.bye = [this](uint32_t h) {
            log("bye " + std::to_string(h));
            return NSGM_OK;
        };
        o.calls.exportMember = [this](uint32_t h, uint32_t member, nsgm_export_info* info) {
            log("export " + std::to_string(h) + " " + std::to_string(member));
            if (exportResult == NSGM_OK) {
                *info = exportInfo;
            }
            return exportResult;
        };
        o.calls.deleteSock = [this](uint32_t slot) {
            log("delete " + std::to_string(slot));
            return NETC_OK;
        };
        o.resolve = [this](const std::string& host, netc_addr& out) {
            std::lock_guard<std::mutex> lock(mutex);
            const auto found = hosts.find(host);
            if (found == hosts.end()) {
                return false;
            }
            out = found->second;
            return true;
        };
        o.nowMs = [clock] { return *clock; };
        o.startThread = false;
        return o;
    }
};

class Results final : public VELTRANO::IVTRoomP2PResultCallback {
public:
    void onP2PResultCallback(void* context, const P2PResult& result) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_contexts.push_back(context);
        m_results.push_back(result);
    }
    std::vector<P2PResult> results() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }
    std::vector<void*> contexts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_contexts;
    }

private:
    std::mutex m_mutex;
    std::vector<P2PResult> m_results;
    std::vector<void*> m_contexts;
};

class FixedUris final : public VELTRANO::UriDataSource {
public:
    FixedUris(std::string first, std::string second, int32_t port)
        : m_first(std::move(first)), m_second(std::move(second)), m_port(port) {}
    std::string getAppSyncHostName() const override { return "h"; }
    std::string getAppSyncEndpoint() const override { return "https://h/graphql"; }
    std::string getAppSyncRealTimeEndpoint() const override { return "wss://h/graphql/realtime"; }
    std::string getPcs1Address() const override { return m_first; }
    std::string getPcs2Address() const override { return m_second; }
    int32_t getPcsPort() const override { return m_port; }

private:
    std::string m_first;
    std::string m_second;
    int32_t m_port;
};

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& tested) {
    return tested.param.name;
}

P2PConnectionParam ticket(const std::string& id = "T-1") {
    P2PConnectionParam p;
    p.serverHost = "rendezvous.test";
    p.serverPort = 7300;
    p.clientId = "client-a";
    p.remoteClientId = "client-b";
    p.pairingTicket = id;
    p.roomId = "R1";
    return p;
}

class P2PClientTest : public ::testing::Test {
protected:
    void SetUp() override { client = VTRoomP2PClientNSGM::create(manager.options(&clock)); }
    void TearDown() override { client->endMaintenanceThread(); }

    /** One turn after the clock moved by `ms`, the event queue drained first. */
    void turn(int64_t ms = 0) {
        clock += ms;
        client->runOnce(0);
    }
    void connectedEvent(int32_t hndl, uint32_t member) {
        nsgm_member_info info{};
        info.member_id = member;
        client->callbackEvent(hndl, NSGM_EVCD_MEMBER_CONNECTED, &info);
    }

    int64_t clock = 1000000;
    ScriptedManager manager;
    std::shared_ptr<Results> results = std::make_shared<Results>();
    std::shared_ptr<VTRoomP2PClientNSGM> client;
};

// ---- the handle record

struct RecordCase {
    const char* name;
    std::map<std::string, std::string> options;
    uint16_t serverPort;
    uint32_t realm;
    uint8_t ipv6;
    uint16_t expectedPort;
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
};

class P2PClientRecord : public P2PClientTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(P2PClientRecord, FromTheTicket) {
    const RecordCase& c = GetParam();
    P2PConnectionParam p = ticket();
    p.serverPort = c.serverPort;
    p.options = c.options;
    ASSERT_EQ(client->requestP2PConnection(p, results), 0);
    ASSERT_EQ(manager.created.size(), 1u);
    const nsgm_group_param& g = manager.created[0].param;
    EXPECT_EQ(g.server.port, c.expectedPort);
    EXPECT_TRUE(sameAddr(g.server.addr, ipv4(127, 0, 0, 5)));
    EXPECT_STREQ(g.server_name, "rendezvous.test");
    EXPECT_STREQ(g.group_name, "T-1");
    EXPECT_STREQ(g.member_text, "client-a");
    EXPECT_EQ(g.member_class, 2u);
    EXPECT_EQ(g.port_count, 1u);
    EXPECT_EQ(g.realm_id, c.realm);
    EXPECT_EQ(g.use_ipv6_ext, c.ipv6);
    EXPECT_EQ(g.join_mode, 0u);
    EXPECT_EQ(g.join_flag, 0u);
    EXPECT_EQ(g.member_id, 0u);
    EXPECT_EQ(g.group_key_len, 0u);
    EXPECT_EQ(g.group_data_len, 0u);
    EXPECT_EQ(g.portcheck_servers, nullptr);
    EXPECT_EQ(g.result_cb, &VTRoomP2PClientNSGM::cbfunc);
    EXPECT_EQ(g.event_cb, &VTRoomP2PClientNSGM::cbevent);
}

INSTANTIATE_TEST_SUITE_P(
    Options, P2PClientRecord,
    ::testing::Values(RecordCase{"defaults", {}, 0, 0, 1, 7274}, RecordCase{"own_port", {}, 7300, 0, 1, 7300},
                      RecordCase{"realm_decimal", {{"realm", "42"}}, 0, 42, 1, 7274},
                      RecordCase{"realm_not_a_number", {{"realm", "4x"}}, 0, 0, 1, 7274},
                      RecordCase{"realm_too_large", {{"realm", "99999999999"}}, 0, 0, 1, 7274},
                      RecordCase{"realm_negative", {{"realm", "-3"}}, 0, 0, 1, 7274},
                      RecordCase{"v6fallback_zero", {{"v6fallback", "0"}}, 0, 0, 0, 7274},
                      RecordCase{"v6fallback_two", {{"v6fallback", "2"}}, 0, 0, 1, 7274},
                      RecordCase{"v6fallback_text", {{"v6fallback", "no"}}, 0, 0, 1, 7274}),
    caseName<RecordCase>);

TEST_F(P2PClientTest, LongTextsAreCutToTheirFields) {
    P2PConnectionParam p = ticket(std::string(200, 'g'));
    p.clientId = std::string(100, 'c');
    ASSERT_EQ(client->requestP2PConnection(p, results), 0);
    EXPECT_EQ(std::string(manager.created[0].param.group_name), std::string(127, 'g'));
    EXPECT_EQ(std::string(manager.created[0].param.member_text), std::string(63, 'c'));
}

struct PortcheckCase {
    const char* name;
    std::string first;
    std::string second;
    bool handedOver;
};

class P2PClientPortcheck : public P2PClientTest, public ::testing::WithParamInterface<PortcheckCase> {};

TEST_P(P2PClientPortcheck, HandedOverOnlyWhenBothResolve) {
    const PortcheckCase& c = GetParam();
    auto uris = std::make_shared<FixedUris>(c.first, c.second, 7275);
    client->setParam({uris});
    ASSERT_EQ(client->requestP2PConnection(ticket(), results), 0);
    const auto& made = manager.created.at(0);
    ASSERT_EQ(made.hasPortcheck, c.handedOver);
    if (c.handedOver) {
        EXPECT_TRUE(sameAddr(made.portcheck[0].addr, ipv4(127, 0, 0, 6)));
        EXPECT_TRUE(sameAddr(made.portcheck[1].addr, ipv4(127, 0, 0, 7)));
        EXPECT_EQ(made.portcheck[0].port, 7275);
        EXPECT_EQ(made.portcheck[1].port, 7275);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Servers, P2PClientPortcheck,
    ::testing::Values(PortcheckCase{"both", "pcs1.test", "pcs2.test", true},
                      PortcheckCase{"only_first", "pcs1.test", "", false},
                      PortcheckCase{"only_second", "", "pcs2.test", false},
                      PortcheckCase{"second_unresolvable", "pcs1.test", "nowhere", false},
                      PortcheckCase{"first_unresolvable", "nowhere", "pcs2.test", false}),
    caseName<PortcheckCase>);

TEST_F(P2PClientTest, DataSourceGoneLeavesTheDefaults) {
    auto uris = std::make_shared<FixedUris>("pcs1.test", "pcs2.test", 7275);
    client->setParam({uris});
    uris.reset();
    ASSERT_EQ(client->requestP2PConnection(ticket(), results), 0);
    EXPECT_FALSE(manager.created.at(0).hasPortcheck);
}

// ---- refusals

TEST_F(P2PClientTest, UnresolvableServerStartsNothing) {
    P2PConnectionParam p = ticket();
    p.serverHost = "nowhere";
    EXPECT_EQ(client->requestP2PConnection(p, results), -1);
    EXPECT_TRUE(manager.created.empty());
    EXPECT_TRUE(manager.takeCalls().empty());
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(P2PClientTest, RefusedJoinClosesItsHandleAtOnce) {
    manager.nextHandle = 4;
    manager.joinResult = NSGM_ERR_WRONG_STATE;
    EXPECT_EQ(client->requestP2PConnection(ticket(), results), -1);
    EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"join 4", "close 4"}));
    EXPECT_EQ(client->pendingCount(), 0u);

    // Thirteen refusals in a row still leave handles for the next ticket: each was closed.
    for (int i = 0; i < 13; ++i) {
        manager.nextHandle = 4;
        EXPECT_EQ(client->requestP2PConnection(ticket(), results), -1);
    }
    manager.joinResult = NSGM_OK;
    manager.nextHandle = 4;
    EXPECT_EQ(client->requestP2PConnection(ticket(), results), 4);
}

TEST_F(P2PClientTest, FailedCreationFailsTheJoinWithItsCode) {
    manager.createResult = NSGM_ERR_RESOURCES;
    manager.joinResult = NSGM_ERR_BAD_ARGUMENT;
    EXPECT_EQ(client->requestP2PConnection(ticket(), results), -1);
    // No handle exists to close.
    EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"join " + std::to_string(NSGM_ERR_RESOURCES)}));
}

// ---- outcomes

struct OutcomeCase {
    const char* name;
    uint32_t evcd;
    uint32_t exportResult;
    int32_t resultCode;
    bool closedAtOnce;
    friend void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }
};

class P2PClientOutcome : public P2PClientTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(P2PClientOutcome, MapsToItsResult) {
    const OutcomeCase& c = GetParam();
    manager.nextHandle = 2;
    manager.exportResult = c.exportResult;
    manager.exportInfo.member_id = 77;
    manager.exportInfo.local_addr = ipv4(127, 0, 0, 11);
    manager.exportInfo.member_addr = ipv4(127, 0, 0, 12);
    manager.exportInfo.port_count = 1;
    manager.exportInfo.ports[0] = {9, 15004, 15006, {}, {}};
    P2PConnectionParam p = ticket();
    int context = 0;
    p.context = &context;
    ASSERT_EQ(client->requestP2PConnection(p, results), 2);
    manager.takeCalls();
    if (c.evcd == NSGM_EVCD_MEMBER_CONNECTED) {
        connectedEvent(2, 77);
    } else {
        client->callbackEvent(2, c.evcd, nullptr);
    }
    turn();
    const auto got = results->results();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].requestId, 2);
    EXPECT_EQ(got[0].resultCode, c.resultCode);
    EXPECT_EQ(got[0].remoteClientId, "client-b");
    EXPECT_EQ(got[0].ticketId, "T-1");
    EXPECT_EQ(got[0].roomId, "R1");
    EXPECT_EQ(results->contexts()[0], &context);
    const auto calls = manager.takeCalls();
    const bool closed = std::find(calls.begin(), calls.end(), "close 2") != calls.end();
    EXPECT_EQ(closed, c.closedAtOnce);
    EXPECT_EQ(client->pendingCount(), 0u);
    if (c.resultCode == 0) {
        ASSERT_EQ(got[0].endpointPairs.size(), 1u);
        const VELTRANO::endpointPair& pair = got[0].endpointPairs[0];
        EXPECT_TRUE(sameAddr(pair.src.addr, ipv4(127, 0, 0, 11)));
        EXPECT_EQ(pair.src.port, 15004);
        EXPECT_TRUE(sameAddr(pair.dst.addr, ipv4(127, 0, 0, 12)));
        EXPECT_EQ(pair.dst.port, 15006);
        EXPECT_EQ(calls, (std::vector<std::string>{"export 2 77", "delete 9"}));
        EXPECT_EQ(client->closingCount(), 1u);
    } else {
        EXPECT_TRUE(got[0].endpointPairs.empty());
        EXPECT_EQ(client->closingCount(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, P2PClientOutcome,
    ::testing::Values(OutcomeCase{"connected", NSGM_EVCD_MEMBER_CONNECTED, NSGM_OK, 0, false},
                      OutcomeCase{"export_failed", NSGM_EVCD_MEMBER_CONNECTED, NSGM_ERR_NOT_AVAILABLE, 3,
                                  true},
                      OutcomeCase{"member_failed", NSGM_EVCD_MEMBER_FAILED, NSGM_OK, 3, true},
                      OutcomeCase{"left_group", NSGM_EVCD_LEFT_GROUP, NSGM_OK, 2, true},
                      OutcomeCase{"server_silent", NSGM_EVCD_SERVER_SILENT, NSGM_OK, 2, true},
                      OutcomeCase{"unknown_event_7", 7, NSGM_OK, 2, true},
                      OutcomeCase{"unknown_event_40", 40, NSGM_OK, 2, true}),
    caseName<OutcomeCase>);

TEST_F(P2PClientTest, ExportOfTwoPortsYieldsTwoPairsInOrder) {
    manager.exportInfo.local_addr = ipv4(127, 0, 0, 11);
    manager.exportInfo.member_addr = ipv4(127, 0, 0, 12);
    manager.exportInfo.port_count = 2;
    manager.exportInfo.ports[0] = {5, 15004, 15010, {}, {}};
    manager.exportInfo.ports[1] = {6, 15005, 15011, {}, {}};
    ASSERT_EQ(client->requestP2PConnection(ticket(), results), 0);
    manager.takeCalls();
    connectedEvent(0, 3);
    turn();
    const auto got = results->results();
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].endpointPairs.size(), 2u);
    EXPECT_EQ(got[0].endpointPairs[0].src.port, 15004);
    EXPECT_EQ(got[0].endpointPairs[0].dst.port, 15010);
    EXPECT_EQ(got[0].endpointPairs[1].src.port, 15005);
    EXPECT_EQ(got[0].endpointPairs[1].dst.port, 15011);
    EXPECT_TRUE(sameAddr(got[0].endpointPairs[1].src.addr, ipv4(127, 0, 0, 11)));
    EXPECT_TRUE(sameAddr(got[0].endpointPairs[1].dst.addr, ipv4(127, 0, 0, 12)));
    EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"export 0 3", "delete 5", "delete 6"}));
}

// Member data, a member leaving and group data do not end the request: it still gets its result.
TEST_F(P2PClientTest, DataAndLeavingMembersKeepTheRequestPending) {
    ASSERT_EQ(client->requestP2PConnection(ticket(), results), 0);
    nsgm_recv_data data{};
    client->callbackEvent(0, NSGM_EVCD_DATA, &data);
    client->callbackEvent(0, NSGM_EVCD_MEMBER_LEFT, &data);
    client->callbackEvent(0, NSGM_EVCD_GROUP_DATA, &data);
    for (int i = 0; i < 3; ++i) {
        turn();
    }
    EXPECT_TRUE(results->results().empty());
    EXPECT_EQ(client->pendingCount(), 1u);
    client->callbackEvent(0, NSGM_EVCD_MEMBER_FAILED, nullptr);
    turn();
    ASSERT_EQ(results->results().size(), 1u);
    EXPECT_EQ(results->results()[0].resultCode, 3);
}

struct JoinResultCase {
    const char* name;
    uint32_t fncd;
    uint32_t retval;
    bool ends;
};

class P2PClientJoinResult : public P2PClientTest, public ::testing::WithParamInterface<JoinResultCase> {};

TEST_P(P2PClientJoinResult, LaterJoinFailureEndsTheRequest) {
    const JoinResultCase& c = GetParam();
    ASSERT_EQ(client->requestP2PConnection(ticket(), results), 0);
    manager.takeCalls();
    client->resultFunction(0, c.fncd, c.retval);
    turn();
    if (c.ends) {
        ASSERT_EQ(results->results().size(), 1u);
        EXPECT_EQ(results->results()[0].resultCode, 3);
        EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"close 0"}));
    } else {
        EXPECT_TRUE(results->results().empty());
        EXPECT_EQ(client->pendingCount(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, P2PClientJoinResult,
    ::testing::Values(JoinResultCase{"timeout", NSGM_FNCD_JOIN, NSGM_ERR_TIMEOUT, true},
                      JoinResultCase{"refused", NSGM_FNCD_JOIN, NSGM_ERR_REFUSED_1, true},
                      JoinResultCase{"success", NSGM_FNCD_JOIN, NSGM_OK, false},
                      JoinResultCase{"cancelled", NSGM_FNCD_JOIN, NSGM_ERR_CANCELLED, false},
                      JoinResultCase{"member_list_failed", NSGM_FNCD_MEMBER_LIST, NSGM_ERR_TIMEOUT, false}),
    caseName<JoinResultCase>);

// ---- time

TEST_F(P2PClientTest, DefaultTimeOutGivesUpOnTheFortiethIdleTick) {
    P2PConnectionParam p = ticket();
    p.timeout = 0;
    ASSERT_EQ(client->requestP2PConnection(p, results), 0);
    manager.takeCalls();
    for (int i = 0; i < 39; ++i) {
        turn(500);
    }
    EXPECT_TRUE(results->results().empty());
    turn(500);
    ASSERT_EQ(results->results().size(), 1u);
    EXPECT_EQ(results->results()[0].resultCode, 1);
    EXPECT_EQ(results->results()[0].ticketId, "T-1");
    EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"cancel 0 2", "bye 0", "close 0"}));
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(P2PClientTest, SteadyEventsDoNotPostponeTheTimeOut) {
    P2PConnectionParam p = ticket();
    p.timeout = 3000;
    ASSERT_EQ(client->requestP2PConnection(p, results), 0);
    // Events of a handle without a request, every 100 ms: the turns never idle.
    for (int i = 0; i < 29; ++i) {
        client->callbackEvent(9, NSGM_EVCD_MEMBER_FAILED, nullptr);
        turn(100);
    }
    EXPECT_TRUE(results->results().empty());
    client->callbackEvent(9, NSGM_EVCD_MEMBER_FAILED, nullptr);
    turn(100);
    ASSERT_EQ(results->results().size(), 1u);
    EXPECT_EQ(results->results()[0].resultCode, 1);
}

TEST_F(P2PClientTest, ConnectedHandleClosedOnTheSixteenthTick) {
    ASSERT_EQ(client->requestP2PConnection(ticket(), results), 0);
    connectedEvent(0, 1);
    turn();
    manager.takeCalls();
    for (int i = 0; i < 15; ++i) {
        turn(500);
    }
    EXPECT_TRUE(manager.takeCalls().empty());
    EXPECT_EQ(client->closingCount(), 1u);
    turn(500);
    EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"close 0"}));
    EXPECT_EQ(client->closingCount(), 0u);
    // A connected request is never given up afterwards.
    for (int i = 0; i < 50; ++i) {
        turn(500);
    }
    EXPECT_EQ(results->results().size(), 1u);
}

TEST_F(P2PClientTest, ConnectedHandleClosedBeforeTheNextJoin) {
    ASSERT_EQ(client->requestP2PConnection(ticket(), results), 0);
    connectedEvent(0, 1);
    turn();
    manager.takeCalls();
    ASSERT_EQ(client->requestP2PConnection(ticket("T-2"), results), 1);
    EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"close 0", "join 1"}));
    EXPECT_EQ(client->closingCount(), 0u);
}

// ---- cancels and the stop

TEST_F(P2PClientTest, Cancels) {
    EXPECT_EQ(client->cancelP2PConnection(-1), 0);
    EXPECT_TRUE(manager.takeCalls().empty());
    // An unknown id is still cancelled, left and closed at the manager.
    EXPECT_EQ(client->cancelP2PConnection(7), 1);
    EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"cancel 7 2", "bye 7", "close 7"}));

    ASSERT_EQ(client->requestP2PConnection(ticket(), results), 0);
    EXPECT_EQ(client->cancelP2PConnection(0), 1);
    EXPECT_EQ(client->pendingCount(), 0u);
    // What the manager reports afterwards for it is discarded; its time passes unreported.
    connectedEvent(0, 1);
    turn();
    turn(30000);
    EXPECT_TRUE(results->results().empty());
}

TEST_F(P2PClientTest, StoppingGivesEveryPendingRequestUp) {
    ASSERT_EQ(client->requestP2PConnection(ticket("T-1"), results), 0);
    ASSERT_EQ(client->requestP2PConnection(ticket("T-2"), results), 1);
    manager.takeCalls();
    client->endMaintenanceThread();
    const auto got = results->results();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].resultCode, 1);
    EXPECT_EQ(got[0].ticketId, "T-1");
    EXPECT_EQ(got[1].resultCode, 1);
    EXPECT_EQ(got[1].ticketId, "T-2");
    EXPECT_EQ(manager.takeCalls(),
              (std::vector<std::string>{"cancel 0 2", "bye 0", "close 0", "cancel 1 2", "bye 1", "close 1"}));
}

TEST_F(P2PClientTest, GoneReceiverGetsNothingAndTheHandleIsStillClosed) {
    auto gone = std::make_shared<Results>();
    ASSERT_EQ(client->requestP2PConnection(ticket(), gone), 0);
    gone.reset();
    manager.takeCalls();
    client->callbackEvent(0, NSGM_EVCD_LEFT_GROUP, nullptr);
    turn();
    EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"close 0"}));
    EXPECT_EQ(client->pendingCount(), 0u);
}

// The maintenance thread itself: events reach the receiver from it, and a stop with a pending request
// gives that one up before the thread ends.
TEST(P2PClientThread, ReportsFromItsThreadAndStops) {
    int64_t clock = 0;
    ScriptedManager manager;
    VELTRANO::VTRoomP2PClientOptions options = manager.options(&clock);
    options.nowMs = {};
    options.tickMs = 20;
    options.startThread = true;
    auto client = VTRoomP2PClientNSGM::create(std::move(options));
    auto results = std::make_shared<Results>();
    ASSERT_EQ(client->requestP2PConnection(ticket("T-1"), results), 0);
    ASSERT_EQ(client->requestP2PConnection(ticket("T-2"), results), 1);
    client->callbackEvent(0, NSGM_EVCD_MEMBER_FAILED, nullptr);
    ASSERT_TRUE(VELTRANO::TestLoopback::waitUntil([&] { return results->results().size() == 1; },
                                                  std::chrono::seconds(20)));
    client->endMaintenanceThread();
    const auto got = results->results();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].resultCode, 3);
    EXPECT_EQ(got[1].resultCode, 1);
    EXPECT_EQ(got[1].ticketId, "T-2");
}

TEST(P2PClientSelector, EverySelectorReachesTheOneClient) {
    auto first = VELTRANO::IVTRoomP2PClient::getInstance();
    auto second = VELTRANO::IVTRoomP2PClient::getInstance();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->cancelP2PConnection(-1), 0);
    EXPECT_EQ(VTRoomP2PClientNSGM::getP2PClinetNSGMInstance(),
              VTRoomP2PClientNSGM::getP2PClinetNSGMInstance());
    VTRoomP2PClientNSGM::endP2PClinetNSGMInstance();
}

}  // namespace
