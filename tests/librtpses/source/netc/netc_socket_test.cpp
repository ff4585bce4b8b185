// Socket slots, argument checks and the blocking receive of sockets without callback.
#include "netc_test_support.h"

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <linux/sock_diag.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>

namespace {

using netc_test::createOnFreePort;
using netc_test::loopback4;
using netc_test::loopback6;
using netc_test::NetcFixture;
using netc_test::wildcard;

class NetcSocket : public NetcFixture {};

// A plain TEST, because the module must be stopped on entry and the test starts and ends it
// itself.
TEST(NetcModule, RefusesWorkWhileStoppedAndASecondStart) {
    // The arguments are valid, so the refusal can come only from the stopped module.
    netc_sock_create create{0, loopback4(40000)};
    EXPECT_EQ(netc_createSock(&create, nullptr), NETC_ERR_WRONG_STATE);
    EXPECT_EQ(netc_deleteSock(0), NETC_ERR_WRONG_STATE);
    char byte = 0;
    netc_endpoint to = loopback4(40000);
    EXPECT_EQ(netc_sendUdp(0, &byte, 1, &to, 0), NETC_ERR_WRONG_STATE);
    netc_endModule();  // harmless when stopped

    ASSERT_EQ(netc_initModule(), NETC_OK);
    EXPECT_EQ(netc_initModule(), NETC_ERR_WRONG_STATE);
    netc_endModule();
    ASSERT_EQ(netc_initModule(), NETC_OK);  // restartable
    netc_endModule();
}

TEST_F(NetcSocket, TwentyFourSlotsThenResourcesAndTheLowestFreeSlotIsReused) {
    std::vector<uint32_t> slots;
    for (uint32_t i = 0; i < NETC_SLOT_COUNT; ++i) {
        uint32_t slot = makeSocket(nullptr, nullptr);
        // Slots are handed out from 0 upwards in a fresh module, which other tests here also rely
        // on.
        ASSERT_EQ(slot, i);
        slots.push_back(slot);
    }
    uint16_t port = 0;
    EXPECT_EQ(createOnFreePort(loopback4(0), nullptr, &port), NETC_ERR_RESOURCES);

    // Slot 17 is freed before slot 5. Reuse in order of release would hand out 17 first; the
    // lowest free slot is 5.
    ASSERT_EQ(netc_deleteSock(17), NETC_OK);
    ASSERT_EQ(netc_deleteSock(5), NETC_OK);
    netc_sock_opt opt = netc_test::callbackOptions();
    EXPECT_EQ(makeSocket(&opt, nullptr), 5u);
    EXPECT_EQ(makeSocket(nullptr, nullptr), 17u);
    // Slots 5 and 17 were filled again, so all 24 numbers are valid to delete once more.
    for (uint32_t slot : slots) {
        EXPECT_EQ(netc_deleteSock(slot), NETC_OK);
    }
    EXPECT_EQ(netc_deleteSock(3), NETC_ERR_NO_SUCH_SOCKET);
}

TEST_F(NetcSocket, CreationChecksItsArguments) {
    netc_sock_create create{0, loopback4(0)};
    EXPECT_EQ(netc_createSock(&create, nullptr), NETC_ERR_BAD_ARGUMENT) << "port 0";
    EXPECT_EQ(netc_createSock(nullptr, nullptr), NETC_ERR_BAD_ARGUMENT);

    // From here the port is usable, so each later refusal is due to the one field that was spoilt.
    // Spoilt fields are restored before the next check.
    create.local.port = netc_test::systemFreePort(NETC_AF_INET4);
    create.reserved = 1;
    EXPECT_EQ(netc_createSock(&create, nullptr), NETC_ERR_BAD_ARGUMENT) << "reserved field";
    create.reserved = 0;
    create.local.addr.family = 5;
    EXPECT_EQ(netc_createSock(&create, nullptr), NETC_ERR_BAD_ARGUMENT) << "family";

    create.local = loopback4(create.local.port);
    // The zeroed options hold no callback, which contradicts the flag set on the next line.
    netc_sock_opt opt{};
    opt.flags = NETC_OPT_HAS_CALLBACK;
    EXPECT_EQ(netc_createSock(&create, &opt), NETC_ERR_BAD_ARGUMENT) << "callback flag without callback";

    // Family 0 only binds the wildcard address: a concrete address needs its own family.
    netc_endpoint any_family = loopback4(create.local.port);
    any_family.addr.family = NETC_AF_ANY;
    create.local = any_family;
    if (netc_test::hasIpv6Loopback()) {
        EXPECT_EQ(netc_createSock(&create, nullptr), NETC_ERR_BAD_ARGUMENT) << "family 0 with an address";
    }

    // Every refusal left the slots free: the next socket still takes slot 0.
    EXPECT_EQ(makeSocket(nullptr, nullptr), 0u);
}

TEST_F(NetcSocket, BindingATakenPortFailsAndFreesTheSlot) {
    uint16_t port = 0;
    uint32_t first = makeSocket(nullptr, &port);
    netc_sock_create create{0, loopback4(port)};
    // The first socket still holds the port, so the arguments are acceptable and it is the bind
    // that fails.
    EXPECT_EQ(netc_createSock(&create, nullptr), NETC_ERR_FAILED);
    // Had the failed creation kept its slot, this socket would land on first + 2.
    EXPECT_EQ(makeSocket(nullptr, nullptr), first + 1);
}

TEST_F(NetcSocket, SendChecksItsArguments) {
    uint16_t port = 0;
    uint32_t slot = makeSocket(nullptr, &port);
    netc_endpoint to = loopback4(port);
    const char data[] = "x";
    // Valid slots are 0 to 23, so 24 is a bad argument, whereas slot + 1 is in range but holds no
    // socket.
    EXPECT_EQ(netc_sendUdp(24, data, 1, &to, 0), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_sendUdp(slot + 1, data, 1, &to, 0), NETC_ERR_NO_SUCH_SOCKET);
    EXPECT_EQ(netc_sendUdp(slot, data, 1, &to, 1), NETC_ERR_BAD_ARGUMENT) << "flags";
    EXPECT_EQ(netc_sendUdp(slot, data, 0, &to, 0), NETC_ERR_BAD_ARGUMENT) << "length";
    EXPECT_EQ(netc_sendUdp(slot, nullptr, 1, &to, 0), NETC_ERR_BAD_ARGUMENT) << "data";
    EXPECT_EQ(netc_sendUdp(slot, data, 1, nullptr, 0), NETC_ERR_BAD_ARGUMENT) << "destination";
    netc_endpoint v6 = loopback6(port);
    EXPECT_EQ(netc_sendUdp(slot, data, 1, &v6, 0), NETC_ERR_BAD_ARGUMENT) << "IPv6 on an IPv4 socket";
    // A destination needs a concrete family; NETC_AF_ANY has a meaning only when binding.
    netc_endpoint any = to;
    any.addr.family = NETC_AF_ANY;
    EXPECT_EQ(netc_sendUdp(slot, data, 1, &any, 0), NETC_ERR_BAD_ARGUMENT) << "family 0 destination";
}

TEST_F(NetcSocket, DirectSocketsExchangeDatagrams) {
    uint16_t port_a = 0;
    uint16_t port_b = 0;
    uint32_t a = makeSocket(nullptr, &port_a);
    uint32_t b = makeSocket(nullptr, &port_b);
    netc_endpoint to_b = loopback4(port_b);
    const char message[] = "hello over loopback";
    // The size includes the terminating zero, 20 bytes here, so the received buffer can be
    // compared as a string.
    ASSERT_EQ(netc_sendUdp(a, message, sizeof message, &to_b, 0), sizeof message);

    char buffer[NETC_MAX_DATAGRAM_BYTES];
    netc_endpoint from{};
    ASSERT_EQ(netc_recvUdp(b, buffer, sizeof buffer, &from, 10000), sizeof message);
    EXPECT_STREQ(buffer, message);
    EXPECT_EQ(from.port, port_a);
    EXPECT_EQ(from.addr.family, NETC_AF_INET4);
    EXPECT_EQ(std::memcmp(from.addr.addr, to_b.addr.addr, 16), 0);

    int fd = -1;
    ASSERT_EQ(netc_getRawSocketId(b, &fd), NETC_OK);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(netc_getRawSocketId(b, nullptr), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_getRawSocketId(b + 1, &fd), NETC_ERR_NO_SUCH_SOCKET);
}

TEST_F(NetcSocket, BlockingReceiveChecksItsArgumentsAndTimesOut) {
    uint32_t direct = makeSocket(nullptr, nullptr);
    netc_sock_opt opt = netc_test::callbackOptions();
    uint32_t with_callback = makeSocket(&opt, nullptr);
    char buffer[16];
    netc_endpoint from{};
    // A timeout of 0 looks once and returns; 20 waits that many milliseconds. -1 waits without
    // limit, as BlockedReader does, and -2 below is refused.
    EXPECT_EQ(netc_recvUdp(direct, buffer, sizeof buffer, &from, 0), NETC_ERR_TIMEOUT);
    EXPECT_EQ(netc_recvUdp(direct, buffer, sizeof buffer, &from, 20), NETC_ERR_TIMEOUT);
    // A callback socket is read through its ring, so a blocking receive on it is a wrong state,
    // not a bad argument.
    EXPECT_EQ(netc_recvUdp(with_callback, buffer, sizeof buffer, &from, 0), NETC_ERR_WRONG_STATE);
    EXPECT_EQ(netc_recvUdp(direct, buffer, sizeof buffer, &from, -2), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_recvUdp(direct, buffer, 0, &from, 0), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_recvUdp(direct, nullptr, sizeof buffer, &from, 0), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_recvUdp(direct, buffer, sizeof buffer, nullptr, 0), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_recvUdp(NETC_SLOT_COUNT, buffer, sizeof buffer, &from, 0), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_recvUdp(with_callback + 1, buffer, sizeof buffer, &from, 0), NETC_ERR_NO_SUCH_SOCKET);
}

// The one reader of a socket waits for a datagram or its other work together, then takes without waiting.
TEST_F(NetcSocket, WaitEndsForADatagramOrTheWakeDescriptorAndReadsNothing) {
    uint16_t port_b = 0;
    const uint32_t a = makeSocket(nullptr, nullptr);
    const uint32_t b = makeSocket(nullptr, &port_b);
    netc_sock_opt opt = netc_test::callbackOptions();
    const uint32_t with_callback = makeSocket(&opt, nullptr);
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    bool woken = true;
    // Neither the socket nor the descriptor is ready, so the wait runs its full 20 milliseconds.
    EXPECT_EQ(netc_waitUdp(b, wake, 20, &woken), NETC_ERR_TIMEOUT);
    EXPECT_EQ(netc_waitUdp(b, -1, 0, &woken), NETC_ERR_TIMEOUT) << "no wake descriptor";
    EXPECT_EQ(netc_waitUdp(with_callback, wake, 0, &woken), NETC_ERR_WRONG_STATE);
    EXPECT_EQ(netc_waitUdp(b, wake, -2, &woken), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_waitUdp(b, wake, 0, nullptr), NETC_ERR_BAD_ARGUMENT);
    EXPECT_EQ(netc_waitUdp(with_callback + 1, wake, 0, &woken), NETC_ERR_NO_SUCH_SOCKET);

    const uint64_t one = 1;
    ASSERT_EQ(write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    // The limit is ten minutes, so a prompt return must come from the descriptor and not from the
    // clock.
    EXPECT_EQ(netc_waitUdp(b, wake, 600000, &woken), NETC_OK);
    EXPECT_TRUE(woken);
    uint64_t count = 0;
    // Reading resets the eventfd counter to zero. Without it the descriptor would stay readable
    // and the next wait would end for it again instead of for the datagram.
    ASSERT_EQ(read(wake, &count, sizeof count), static_cast<ssize_t>(sizeof count));

    char buffer[32];
    netc_endpoint from{};
    EXPECT_EQ(netc_recvUdp(b, buffer, sizeof buffer, &from, 0), NETC_ERR_TIMEOUT) << "nothing waits";
    const netc_endpoint to_b = loopback4(port_b);
    const char message[] = "taken without a wait";
    ASSERT_EQ(netc_sendUdp(a, message, sizeof message, &to_b, 0), sizeof message);
    EXPECT_EQ(netc_waitUdp(b, wake, 600000, &woken), NETC_OK);
    EXPECT_FALSE(woken);
    // Nothing was read by the wait before, so the same datagram ends this one as well, even with
    // no time allowed.
    EXPECT_EQ(netc_waitUdp(b, wake, 0, &woken), NETC_OK) << "the wait took nothing";
    ASSERT_EQ(netc_recvUdp(b, buffer, sizeof buffer, &from, 0), sizeof message);
    EXPECT_STREQ(buffer, message);
    EXPECT_EQ(netc_recvUdp(b, buffer, sizeof buffer, &from, 0), NETC_ERR_TIMEOUT);
    close(wake);
}

// A socket read by its owner has no ring: what its full system buffer dropped is counted all the same.
TEST_F(NetcSocket, DatagramsTheSystemDroppedForAFullBufferAreCounted) {
    uint16_t port_b = 0;
    const uint32_t a = makeSocket(nullptr, nullptr);
    const uint32_t b = makeSocket(nullptr, &port_b);
    int fd = -1;
    ASSERT_EQ(netc_getRawSocketId(b, &fd), NETC_OK);
    const int smallest = 1;  // the system rounds it up to its minimum, a few datagrams
    // The buffer is shrunk on the raw descriptor before any traffic, so that 100 datagrams of 1000
    // bytes cannot fit.
    ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest), 0);
    netc_sock_stats stats{};
    ASSERT_EQ(netc_getSockStats(b, &stats), NETC_OK);
    EXPECT_EQ(stats.kernel_drops, 0u);

    const netc_endpoint to_b = loopback4(port_b);
    const std::vector<uint8_t> datagram(1000, 0x33);
    constexpr uint32_t kSent = 100;
    for (uint32_t i = 0; i < kSent; ++i) {
        // UDP does not tell the sender that the receiver's buffer was full, so each send is
        // expected to succeed, including those whose datagram is lost.
        ASSERT_EQ(netc_sendUdp(a, datagram.data(), static_cast<uint32_t>(datagram.size()), &to_b, 0),
                  datagram.size());
    }
    // Read until every datagram is either read or counted; a delivery the system put off still comes.
    uint32_t received = 0;
    std::vector<uint8_t> buffer(NETC_MAX_DATAGRAM_BYTES);
    netc_endpoint from{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The counters are fetched anew on each round. If four datagrams were read and 96 counted as
    // dropped, the sum reaches 100 and the loop ends; the deadline stops it when some are neither.
    while (netc_getSockStats(b, &stats) == NETC_OK && received + stats.kernel_drops < kSent &&
           std::chrono::steady_clock::now() < deadline) {
        // The short wait gives a late delivery time to arrive; a timeout does not equal the
        // datagram size and so is not counted as read.
        if (netc_recvUdp(b, buffer.data(), static_cast<uint32_t>(buffer.size()), &from, 50) ==
            datagram.size()) {
            ++received;
        }
    }
    EXPECT_GT(stats.kernel_drops, 0u);
    // Every datagram must be accounted for exactly once: a lost count or a double one breaks the
    // sum.
    EXPECT_EQ(received + stats.kernel_drops, kSent) << received << " read";
    EXPECT_EQ(stats.ring_full_drops, 0u);
}

// A datagram longer than the caller's buffer is dropped and counted, never returned cut short.
TEST_F(NetcSocket, BlockingReceiveDropsDatagramsLongerThanTheBuffer) {
    uint16_t port_b = 0;
    uint32_t a = makeSocket(nullptr, nullptr);
    uint32_t b = makeSocket(nullptr, &port_b);
    netc_endpoint to_b = loopback4(port_b);
    std::vector<uint8_t> long_datagram(200, 0x5A);
    const char short_datagram[] = "fits";
    // Sent first, so the receive meets the 200-byte datagram before the one that fits its 100-byte
    // buffer.
    ASSERT_EQ(netc_sendUdp(a, long_datagram.data(), 200, &to_b, 0), 200u);
    ASSERT_EQ(netc_sendUdp(a, short_datagram, sizeof short_datagram, &to_b, 0), sizeof short_datagram);

    char buffer[100];
    netc_endpoint from{};
    // One call both drops the long datagram and goes on to return the next one; the drop shows
    // only in the statistics.
    ASSERT_EQ(netc_recvUdp(b, buffer, sizeof buffer, &from, 10000), sizeof short_datagram);
    EXPECT_STREQ(buffer, short_datagram);
    netc_sock_stats stats{};
    ASSERT_EQ(netc_getSockStats(b, &stats), NETC_OK);
    EXPECT_EQ(stats.oversize_drops, 1u);
    EXPECT_EQ(stats.ring_full_drops, 0u);
}

// Bytes the system holds for datagrams queued on a slot's socket.
uint32_t queuedBytes(uint32_t slot) {
    int fd = -1;
    EXPECT_EQ(netc_getRawSocketId(slot, &fd), NETC_OK);
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof info;
    EXPECT_EQ(getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &size), 0);
    return info[SK_MEMINFO_RMEM_ALLOC];
}

// Sends each text from `from` to `to`'s slot and returns once all of them are queued there: the system
// may hand a loopback datagram over later than the send returns. The first text is the shortest.
void sendAllQueued(uint32_t from, uint32_t to, uint16_t to_port, const std::vector<std::string>& texts) {
    // Call this with nothing waiting on the receiving slot: an older datagram would end the wait
    // below early, and the cost of one datagram would be measured before the first had arrived.
    const netc_endpoint destination = loopback4(to_port);
    const uint32_t before = queuedBytes(to);
    // A queued datagram is charged its whole buffer, the same for short ones and more for longer ones.
    ASSERT_EQ(netc_sendUdp(from, texts[0].data(), static_cast<uint32_t>(texts[0].size()), &destination, 0),
              texts[0].size());
    bool woken = false;
    // The wait leaves the datagram queued, so its charge can be measured right after.
    ASSERT_EQ(netc_waitUdp(to, -1, 10000, &woken), NETC_OK);
    // If the first text raised the counter by 768, three texts would have to raise it by at least
    // 2304. With the shortest first, the others cost no less than it did.
    const uint32_t each = queuedBytes(to) - before;
    for (size_t i = 1; i < texts.size(); ++i) {
        ASSERT_EQ(
            netc_sendUdp(from, texts[i].data(), static_cast<uint32_t>(texts[i].size()), &destination, 0),
            texts[i].size());
    }
    const auto deadline = std::chrono::steady_clock::now() + netc_test::kDeadline;
    while (queuedBytes(to) < before + each * texts.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(queuedBytes(to), before + each * texts.size());
}

struct Taken {
    uint32_t result;
    std::string text;
    bool more;
    int64_t arrival_ns;
    uint16_t port;
};

// Takes one datagram without waiting. The flag starts as true and the arrival time as -1, so a
// test that expects false and 0 after an empty read proves that the call wrote both.
Taken take(uint32_t slot) {
    char buffer[NETC_MAX_DATAGRAM_BYTES];
    netc_endpoint from{};
    Taken taken{0, {}, true, -1, 0};
    taken.result = netc_takeUdpStamped(slot, buffer, sizeof buffer, &from, &taken.arrival_ns, &taken.more);
    // Results below the buffer size are taken as lengths; only then are text and port filled in,
    // otherwise they stay empty and 0.
    if (taken.result < NETC_MAX_DATAGRAM_BYTES) {
        taken.text.assign(buffer, taken.result);
        taken.port = from.port;
    }
    return taken;
}

// A reader that empties its socket learns from the read that empties it that nothing is left, so it
// makes no read that finds nothing; what one call takes beyond its datagram comes next, in order.
TEST_F(NetcSocket, ATakeSaysWhenItEmptiedTheSocket) {
    uint16_t port_a = 0;
    uint16_t port_b = 0;
    const uint32_t a = makeSocket(nullptr, &port_a);
    const uint32_t b = makeSocket(nullptr, &port_b);
    // All three must be queued before the first take. Were "two" still under way, the take of
    // "one" could truthfully say that nothing is left.
    sendAllQueued(a, b, port_b, {"one", "two", "three"});
    const struct {
        const char* text;
        bool more;
    } expected[] = {{"one", true}, {"two", true}, {"three", false}};
    for (const auto& want : expected) {
        const Taken taken = take(b);
        EXPECT_EQ(taken.text, want.text);
        EXPECT_EQ(taken.more, want.more) << want.text;
        EXPECT_GT(taken.arrival_ns, 0) << want.text;
        EXPECT_EQ(taken.port, port_a) << want.text;
    }
    // A further read of the emptied socket must report a timeout, and also clear the flag and the
    // arrival time.
    const Taken none = take(b);
    EXPECT_EQ(none.result, NETC_ERR_TIMEOUT);
    EXPECT_FALSE(none.more);
    EXPECT_EQ(none.arrival_ns, 0);

    // Longer than the reader's buffer, first or kept: dropped and counted, and the take still says when
    // the socket is empty.
    int64_t arrival_ns = 0;
    char buffer[8];
    netc_endpoint from{};
    bool more = true;
    // "tiny" fits the 8-byte buffer and is returned; the 17-character text behind it is left for
    // the next call, which drops it and finds nothing more.
    sendAllQueued(a, b, port_b, {"tiny", "longer than eight"});
    ASSERT_EQ(netc_takeUdpStamped(b, buffer, sizeof buffer, &from, &arrival_ns, &more), 4u);
    EXPECT_EQ(std::string(buffer, 4), "tiny");
    EXPECT_EQ(netc_takeUdpStamped(b, buffer, sizeof buffer, &from, &arrival_ns, &more), NETC_ERR_TIMEOUT);
    EXPECT_FALSE(more);
    // Now the long text is the first one read from the socket rather than one kept by an earlier
    // take, and it must end the same way.
    sendAllQueued(a, b, port_b, {"longer than eight"});
    EXPECT_EQ(netc_takeUdpStamped(b, buffer, sizeof buffer, &from, &arrival_ns, &more), NETC_ERR_TIMEOUT);
    EXPECT_FALSE(more);
    EXPECT_EQ(arrival_ns, 0);
    netc_sock_stats stats{};
    ASSERT_EQ(netc_getSockStats(b, &stats), NETC_OK);
    // One drop from each of the two rounds.
    EXPECT_EQ(stats.oversize_drops, 2u);

    EXPECT_EQ(netc_takeUdpStamped(b, buffer, sizeof buffer, &from, &arrival_ns, nullptr),
              NETC_ERR_BAD_ARGUMENT);
}

// A datagram a take kept back is ready though the socket is empty: a wait ends at once, any read gets it
// first, one longer than that read allows is dropped and counted, and deleting the socket drops it.
TEST_F(NetcSocket, AKeptDatagramComesFirstToEveryRead) {
    uint16_t port_b = 0;
    const uint32_t a = makeSocket(nullptr, nullptr);
    const uint32_t b = makeSocket(nullptr, &port_b);
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(wake, 0);

    sendAllQueued(a, b, port_b, {"one", "two"});
    EXPECT_EQ(take(b).text, "one");
    bool woken = true;
    // The take of "one" also kept "two", so the wait must look at the kept datagram and not at the
    // descriptor alone. The flag stays false as the wake descriptor played no part.
    EXPECT_EQ(netc_waitUdp(b, wake, 5000, &woken), NETC_OK) << "two is kept";
    EXPECT_FALSE(woken);
    char buffer[64];
    netc_endpoint from{};
    ASSERT_EQ(netc_recvUdp(b, buffer, sizeof buffer, &from, 5000), 3u) << "a waiting read";
    EXPECT_EQ(std::string(buffer, 3), "two");
    // The kept datagram has been handed out, so neither it nor the socket has anything left to
    // report.
    EXPECT_EQ(netc_waitUdp(b, wake, 0, &woken), NETC_ERR_TIMEOUT);

    // take offers a full-size buffer, so the 200-character text passes that call's limit. It is
    // the following read, with its 64 bytes, that must drop it and continue to "four".
    sendAllQueued(a, b, port_b, {"three", std::string(200, 'x'), "four"});
    EXPECT_EQ(take(b).text, "three");
    EXPECT_EQ(netc_recvUdp(b, buffer, sizeof buffer, &from, 0), 4u) << "the long one dropped, four read";
    EXPECT_EQ(std::string(buffer, 4), "four");
    netc_sock_stats stats{};
    ASSERT_EQ(netc_getSockStats(b, &stats), NETC_OK);
    EXPECT_EQ(stats.oversize_drops, 1u);

    sendAllQueued(a, b, port_b, {"five", "six"});
    // "six" is kept in the slot at this moment and was not read by anyone.
    EXPECT_EQ(take(b).text, "five");
    ASSERT_EQ(netc_deleteSock(b), NETC_OK);
    // The lowest free slot is reused, so the new socket gets the same number. Anything left behind
    // in the slot would surface in its first take or wait.
    const uint32_t reused = makeSocket(nullptr, nullptr);
    ASSERT_EQ(reused, b);
    EXPECT_EQ(take(reused).result, NETC_ERR_TIMEOUT) << "nothing of the deleted socket";
    EXPECT_EQ(netc_waitUdp(reused, wake, 0, &woken), NETC_ERR_TIMEOUT);
    close(wake);
}

// Runs netc_recvUdp without limit on its own thread and waits until that thread sleeps in it.
class BlockedReader final {
public:
    explicit BlockedReader(uint32_t slot)
        : m_thread([this, slot] {
              // Published before the receive starts, so that the constructor can watch this very
              // thread until it sleeps.
              m_tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
              char buffer[64];
              netc_endpoint from{};
              m_result.set_value(netc_recvUdp(slot, buffer, sizeof buffer, &from, -1));
          }) {
        EXPECT_TRUE(netc_test::waitUntilSleeping(m_tid));
    }
    // The join waits as long as the receive does, so a test must release the reader, by deleting
    // the socket or ending the module, before this object goes out of scope.
    ~BlockedReader() { m_thread.join(); }
    BlockedReader(const BlockedReader&) = delete;
    BlockedReader& operator=(const BlockedReader&) = delete;
    BlockedReader(BlockedReader&&) = delete;
    BlockedReader& operator=(BlockedReader&&) = delete;

    // The reader's result, or nothing when it is still blocked at the deadline.
    std::optional<uint32_t> result() {
        if (m_future.wait_for(netc_test::kDeadline) != std::future_status::ready) {
            return std::nullopt;
        }
        return m_future.get();
    }

private:
    std::atomic<pid_t> m_tid{0};
    std::promise<uint32_t> m_result;
    std::future<uint32_t> m_future = m_result.get_future();
    // Declared last because members are built in this order: the thread uses the id and the
    // promise at once, so both must exist before it starts.
    std::thread m_thread;
};

// Deleting a socket releases a reader blocked in it without limit; the reader gets 0.
TEST_F(NetcSocket, DeletionReleasesABlockedReader) {
    uint32_t slot = makeSocket(nullptr, nullptr);
    BlockedReader reader(slot);
    ASSERT_EQ(netc_deleteSock(slot), NETC_OK);
    std::optional<uint32_t> result = reader.result();
    ASSERT_TRUE(result.has_value()) << "reader still blocked";
    EXPECT_EQ(*result, 0u);
}

TEST(NetcModule, EndReleasesABlockedReaderAndClosesEverySocket) {
    // Counted before the module starts and again after it ended, so descriptors of the module
    // itself are covered as well as those of its sockets. A fixture that starts the module would
    // spoil this.
    size_t descriptors_before = netc_test::openDescriptorCount();
    ASSERT_EQ(netc_initModule(), NETC_OK);
    uint32_t direct = createOnFreePort(loopback4(0), nullptr, nullptr);
    netc_sock_opt opt = netc_test::callbackOptions();
    // A second socket, with a callback, is left open so that ending the module has both kinds to
    // close.
    ASSERT_LT(createOnFreePort(loopback4(0), &opt, nullptr), NETC_SLOT_COUNT);
    ASSERT_LT(direct, NETC_SLOT_COUNT);
    {
        // The inner scope joins the reader thread before the descriptors are counted again.
        BlockedReader reader(direct);
        netc_endModule();
        std::optional<uint32_t> result = reader.result();
        ASSERT_TRUE(result.has_value()) << "reader still blocked";
        // Differs from the 0 a reader gets when its own socket is deleted, so a reader can tell
        // the two apart.
        EXPECT_EQ(*result, NETC_ERR_FAILED) << "the layer ended, the socket was not deleted";
    }
    EXPECT_EQ(netc_test::openDescriptorCount(), descriptors_before);
}

// Creation and deletion from several threads while the receiver thread serves traffic.
TEST_F(NetcSocket, ConcurrentCreateAndDeleteKeepTheHandOffsConsistent) {
    uint16_t port = 0;
    netc_sock_opt opt = netc_test::callbackOptions();
    uint32_t busy = makeSocket(&opt, &port);
    uint32_t sender = makeSocket(nullptr, nullptr);
    std::atomic<bool> is_done{false};
    std::thread traffic([&] {
        netc_endpoint to = loopback4(port);
        const char byte = 1;
        // Ends on the flag or after 100000 rounds, whichever comes first, so the thread cannot run
        // for ever.
        for (int i = 0; i < 100000 && !is_done.load(); ++i) {
            // The result is ignored: the traffic only keeps the receiver thread busy.
            netc_sendUdp(sender, &byte, 1, &to, 0);
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            netc_endpoint from{};
            // Every datagram here is one byte long, so a result of 1 means one was lent and any
            // other result ends the draining. This thread is the only one that takes from the busy
            // socket.
            while (netc_recvUdpWithBuf(busy, &data, &length, &from) == 1u) {
            }
        }
    });
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    // Four workers make 160 sockets in all but hold at most one each. With the two permanent ones,
    // no more than 6 of the 24 slots are in use, so running out of slots is never a valid reason
    // to fail.
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i) {
                netc_sock_opt own = netc_test::callbackOptions();
                // Callback and direct sockets alternate, and the worker number shifts the pattern:
                // in round 0, workers 0 and 2 use a callback while 1 and 3 do not.
                uint32_t slot = createOnFreePort(loopback4(0), (i + w) % 2 == 0 ? &own : nullptr, nullptr);
                if (slot >= NETC_SLOT_COUNT || netc_deleteSock(slot) != NETC_OK) {
                    // Failures are added up in an atomic and checked once on the test's own thread
                    // after the joins.
                    failures.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Set only after the workers are joined, so that traffic goes on beside their creations and
    // deletions unless its rounds run out first. The thread uses locals by reference and must be
    // joined before they go.
    is_done.store(true);
    traffic.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
