// The in-process room's two options the loopback program uses: distinct loopback addresses per ticket
// end, and routing a ticket through a relay.

#include <RoomEventRecorder.h>
#include <TestAccount.h>
#include <TestRoomService.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace VELTRANO::TestRoom {
namespace {

using namespace std::chrono_literals;

// One member of the room: its client, its account and a record of its events. The recorder is
// declared last, so it is destroyed before the room it listens to.
struct Side {
    std::shared_ptr<TestAccount> account;
    std::shared_ptr<IVTRoom> room;
    RoomEventRecorder recorder;

    // The recorder is attached before anyone enters, so the events of enterRoom are captured. The
    // user id built here, such as "user-a" for client "a", is what serviceWith names as the room's
    // owner.
    Side(TestRoomService& service, const std::string& client_id)
        : account(std::make_shared<TestAccount>(client_id, "user-" + client_id)),
          room(service.createClient()) {
        room->setAccountDataSource(account);
        EXPECT_TRUE(recorder.attach(*room));
    }
    ~Side() { (void)recorder.detach(*room); }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    // Takes the first endpoint pair of the first connection result, seen from this side: src is
    // its own end, dst is where it sends. Without a result or endpoints it gives a default pair,
    // so the indexing stays in range.
    endpointPair path() const {
        const auto events = recorder.ofKind(RoomEventKind::peerConnectionResult);
        return events.empty() || events[0].connectionInfo.endpoints.empty()
                   ? endpointPair{}
                   : events[0].connectionInfo.endpoints[0];
    }
};

std::shared_ptr<TestRoomService> serviceWith(TestRoomOptions options) {
    auto service = TestRoomService::create(std::move(options));
    roomInfo room;
    room.roomId = "room-1";
    room.ownerUserId = "user-a";
    EXPECT_TRUE(service->addRoom(room));
    return service;
}

bool enter(const Side& side) {
    VTRoomDelegate::roomEnterParam param;
    param.roomId = "room-1";
    return side.room->enterRoom(param);
}

TEST(LoopbackLocalRoom, TicketEndsGetDistinctLoopbackAddresses) {
    TestRoomOptions options;
    options.distinctPeerAddresses = true;
    const auto service = serviceWith(options);
    Side a(*service, "a");
    Side b(*service, "b");
    ASSERT_TRUE(enter(a));
    ASSERT_TRUE(enter(b));
    // There is no wait here: the test relies on both connection results being recorded once b's
    // enterRoom has returned.
    const endpointPair to_a = a.path();
    const endpointPair to_b = b.path();
    EXPECT_EQ(to_a.src.addr.addr[0], 127);
    EXPECT_EQ(to_a.src.addr.addr[3], 3);  // the member already in the room
    EXPECT_EQ(to_b.src.addr.addr[3], 2);  // the newcomer
    EXPECT_EQ(to_a.dst.addr.addr[3], 2);
    EXPECT_EQ(to_b.dst.addr.addr[3], 3);
    // The two paths must mirror each other: each side sends to the port the other one owns.
    EXPECT_EQ(to_a.dst.port, to_b.src.port);
    EXPECT_EQ(to_b.dst.port, to_a.src.port);
    EXPECT_TRUE(service->waitUntilIdle(30s));
}

TEST(LoopbackLocalRoom, ARouteSendsEachSideToTheRelayInstead) {
    TestRoomOptions options;
    // The route callback writes these by reference, so they are declared before the service and
    // outlive it.
    netc_endpoint seen_a{};
    netc_endpoint seen_b{};
    options.routePeers = [&](const netc_endpoint& end_a, const netc_endpoint& end_b) {
        seen_a = end_a;
        seen_b = end_b;
        // Copies keep the host and change only the port, so a relay differs from the real end by
        // port alone.
        netc_endpoint relay_a = end_a;
        netc_endpoint relay_b = end_b;
        relay_a.port = 1111;
        relay_b.port = 2222;
        return std::make_pair(relay_a, relay_b);
    };
    const auto service = serviceWith(options);
    Side a(*service, "a");
    Side b(*service, "b");
    ASSERT_TRUE(enter(a));
    ASSERT_TRUE(enter(b));
    // b entered last: it is the ticket's newcomer, the route's first end.
    EXPECT_EQ(b.path().src.port, seen_a.port);
    // The source stays the member's real end; only the destination is replaced. The names cross
    // over: seen_a belongs to b, which therefore sends to 1111, and seen_b to a, which sends to
    // 2222.
    EXPECT_EQ(a.path().src.port, seen_b.port);
    EXPECT_EQ(b.path().dst.port, 1111);
    EXPECT_EQ(a.path().dst.port, 2222);
    EXPECT_EQ(a.path().src.addr.addr[3], 1);  // without the other option both ends stay on 127.0.0.1
    EXPECT_TRUE(service->waitUntilIdle(30s));
}

}  // namespace
}  // namespace VELTRANO::TestRoom
