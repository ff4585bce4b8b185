// The IO list and the session IO without sockets: audio objects serve only as identities here.

#include "sessionio_test_support.h"

#include <VTRTPSESIOList.h>
#include <VTRTPSESSessionIO.h>
#include <VTRTPSESUnknownData.h>
#include <rtp_aud.h>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>
#include <thread>

namespace sessionio_test {
namespace {

using VELTRANO::Session::VTRTPSES_unknown_data_recvfunc;
using VELTRANO::Session::VTRTPSESIOList;
using VELTRANO::Session::VTRTPSESSessionIO;

// Exercises the path of a datagram from the receive function through the process-wide IO list to
// the IOs bound to one audio object, and from each IO to its receiver. Binding an IO puts it in
// the list; binding to null, destroying the IO or deleting the audio object's entries takes it
// out. The list is one singleton shared by all tests, so sizes are compared with a baseline and
// not with zero. Each test must have unbound or released its IOs by the time its body ends.
VTRTPSESIOList& ioList() {
    return VTRTPSESIOList::getSingletonInst();
}

void deliver(rtp_aud_obj* aud, const std::vector<uint8_t>& datagram) {
    VTRTPSES_unknown_data_recvfunc(aud, datagram.data(), static_cast<uint32_t>(datagram.size()));
}

/** An IO bound to `aud` with a recording receiver. */
struct BoundIO {
    std::shared_ptr<VTRTPSESSessionIO> io = VTRTPSESSessionIO::getInstance();
    // The IO holds its receiver only weakly, so this member keeps it alive for as long as the
    // BoundIO exists.
    std::shared_ptr<RecordingReceiver> receiver;
    BoundIO(rtp_aud_obj* aud, std::string name = {}, std::shared_ptr<OrderLog> log = {})
        : receiver(std::make_shared<RecordingReceiver>(std::move(name), std::move(log))) {
        EXPECT_TRUE(io->setRecvData(receiver));
        // Binding comes last: from here the list can deliver to this IO, possibly on another
        // thread, and the receiver is then already in place.
        io->setRtpAudObj(aud);
    }
};

class SessionIOListTest : public ::testing::Test {
protected:
    void SetUp() override { m_baseline = ioList().size(); }
    // Runs after the locals of the test body are gone, so an entry that outlived its IO shows up
    // here.
    void TearDown() override { EXPECT_EQ(ioList().size(), m_baseline) << "entries left behind"; }
    // Fixture members outlive the IOs local to a test body, so no IO there stays bound to a
    // destroyed audio object.
    std::unique_ptr<rtp_aud_obj> m_audA = std::make_unique<rtp_aud_obj>();
    std::unique_ptr<rtp_aud_obj> m_audB = std::make_unique<rtp_aud_obj>();
    size_t m_baseline = 0;
};

struct DemuxCase {
    const char* name;
    std::vector<uint8_t> datagram;
    bool isForDtls;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes.
void PrintTo(const DemuxCase& demuxCase, std::ostream* out) {
    *out << demuxCase.name;
}

// The cases sit on the edges of the rule: a first byte from 20 to 63 counts as DTLS, while 19 and
// 64 (0x40) do not. 'D' is 68 and lies outside that range, so "DMY" passes only as an exact
// three-byte match; one byte more or less and it is dropped.
const DemuxCase kDemuxCases[] = {
    {"DtlsHandshake", {0x16, 0xFE, 0xFD, 0x00, 0x00}, true},
    {"DtlsChangeCipherSpec", {0x14, 0xFE, 0xFD, 0x00}, true},
    {"DtlsAlert", {0x15, 0xFE, 0xFD}, true},
    {"DtlsApplicationData", {0x17, 0xFE, 0xFD}, true},
    {"LowestDtlsByte", {20}, true},
    {"HighestDtlsByte", {63, 0x00}, true},
    {"Dummy", {'D', 'M', 'Y'}, true},
    {"RtpPayloadType96", {0x80, 0x60, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 1, 0xAA}, false},
    {"RtpWithMarker", {0x80, 0xE0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 1}, false},
    {"RtcpReceiverReport", {0x81, 0xC9, 0x00, 0x07}, false},
    {"HighestRtpByte", {191, 0x00}, false},
    {"Stun", {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42}, false},
    {"TurnChannel", {0x40, 0x00, 0x00, 0x04}, false},
    {"ByteBelowDtls", {19, 0xFE, 0xFD}, false},
    {"DummyWithTrailer", {'D', 'M', 'Y', 0x00}, false},
    {"DummyPrefix", {'D', 'M'}, false},
    {"HighByte", {0xFF, 0xFF}, false},
};

class SessionIODemuxTest : public SessionIOListTest, public ::testing::WithParamInterface<DemuxCase> {};

// Both receivers on the first audio object write to one shared log, which makes the order across
// IOs visible. The third IO, on the other object, would add its name if delivery ignored the
// binding.
TEST_P(SessionIODemuxTest, OnlyDtlsReachesEveryBoundIOInListOrder) {
    auto log = std::make_shared<OrderLog>();
    BoundIO first(m_audA.get(), "first", log);
    BoundIO second(m_audA.get(), "second", log);
    BoundIO other(m_audB.get(), "other", log);

    deliver(m_audA.get(), GetParam().datagram);

    if (GetParam().isForDtls) {
        EXPECT_EQ(log->snapshot(), (std::vector<std::string>{"first", "second"}));
        // Fatal on purpose, because the next line reads element 0.
        ASSERT_EQ(first.receiver->count(), 1u);
        EXPECT_EQ(first.receiver->received()[0], GetParam().datagram);
        EXPECT_EQ(second.receiver->received()[0], GetParam().datagram);
    } else {
        EXPECT_TRUE(log->snapshot().empty());
    }
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Datagrams, SessionIODemuxTest, ::testing::ValuesIn(kDemuxCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Starts with 22 (0x16), so the demultiplexer lets it through; its six bytes match the literal
// length 6 used below.
const std::vector<uint8_t> kRecord = {0x16, 0xFE, 0xFD, 0x00, 0x01, 0x02};

TEST_F(SessionIOListTest, DatagramOfAnAudioObjectWithoutIOsIsDropped) {
    BoundIO other(m_audB.get());
    auto unknown = std::make_unique<rtp_aud_obj>();
    deliver(unknown.get(), kRecord);
    VTRTPSES_unknown_data_recvfunc(nullptr, kRecord.data(), static_cast<uint32_t>(kRecord.size()));
    VTRTPSES_unknown_data_recvfunc(m_audA.get(), nullptr, 6);
    EXPECT_EQ(other.receiver->count(), 0u);
    // The return value counts the IOs visited; with none listed the callback must not run at all.
    EXPECT_EQ(ioList().doActionFrom_RTP_AUD_OBJ(unknown.get(), [](const auto&) { FAIL(); }), 0u);
}

TEST_F(SessionIOListTest, ReceiverGetsACopyAndAGoneReceiverDropsTheDatagram) {
    auto io = VTRTPSESSessionIO::getInstance();
    std::vector<uint8_t> bytes = kRecord;
    EXPECT_FALSE(io->notifyNonRTPDataArrived(bytes.data(), 6)) << "no receiver yet";

    auto receiver = std::make_shared<RecordingReceiver>();
    EXPECT_TRUE(io->setRecvData(receiver));
    EXPECT_TRUE(io->notifyNonRTPDataArrived(bytes.data(), 6));
    // Overwrites the source buffer after delivery: a receiver that had kept only a pointer would
    // now see 0 in front.
    bytes[0] = 0;
    ASSERT_EQ(receiver->count(), 1u);
    EXPECT_EQ(receiver->received()[0], kRecord) << "the receiver holds its own copy";

    // Drops the last owner, so the IO's weak reference expires and the next notification reports
    // failure.
    receiver.reset();
    EXPECT_FALSE(io->notifyNonRTPDataArrived(kRecord.data(), 6));
}

TEST_F(SessionIOListTest, UnboundIOSendsNothing) {
    auto io = VTRTPSESSessionIO::getInstance();
    EXPECT_EQ(io->sendData(kRecord), 0u);
    // Null must not match an IO merely because it has no audio object either.
    EXPECT_FALSE(io->isBoundTo(nullptr));
    EXPECT_FALSE(io->isBoundTo(m_audA.get()));
    io->setRtpAudObj(m_audA.get());
    // The IO is bound by now, so the 0 comes from the empty datagram and not from a missing
    // binding.
    EXPECT_EQ(io->sendData({}), 0u) << "an empty datagram is not sent";
    io->setRtpAudObj(nullptr);
    EXPECT_EQ(io->sendData(kRecord), 0u);
}

TEST_F(SessionIOListTest, EachIOIsListedOnceAndLeavesWhenDestroyed) {
    {
        BoundIO bound(m_audA.get());
        bound.io->setRtpAudObj(m_audA.get());  // bound again: still one entry
        EXPECT_EQ(ioList().size(), m_baseline + 1);
        bound.io->setRtpAudObj(m_audB.get());  // re-bound: one entry, now for B
        EXPECT_EQ(ioList().size(), m_baseline + 1);
        deliver(m_audA.get(), kRecord);
        deliver(m_audB.get(), kRecord);
        // Two datagrams went out, one per audio object; a count of 2 would mean the binding to A
        // had survived the re-binding.
        EXPECT_EQ(bound.receiver->count(), 1u);
        bound.io->setRtpAudObj(nullptr);
        EXPECT_EQ(ioList().size(), m_baseline);
        bound.io->setRtpAudObj(m_audA.get());
        EXPECT_EQ(ioList().size(), m_baseline + 1);
    }
    EXPECT_EQ(ioList().size(), m_baseline) << "the destructor removed the entry";
    EXPECT_FALSE(ioList().add(nullptr));
}

TEST_F(SessionIOListTest, ClosingAnAudioObjectUnbindsItsIOsSoTheNextMemberInTheSlotGetsNoStaleEntry) {
    BoundIO earlier(m_audA.get(), "earlier");
    BoundIO neighbour(m_audB.get(), "neighbour");
    EXPECT_EQ(ioList().delFrom_RTP_AUD_OBJ(m_audA.get()), 1u);
    EXPECT_EQ(ioList().size(), m_baseline + 1) << "only the neighbour is still listed";
    EXPECT_FALSE(earlier.io->isBoundTo(m_audA.get()));
    EXPECT_EQ(earlier.io->sendData(kRecord), 0u) << "an unbound IO no longer reaches the slot";

    // The next member's audio session reuses the same object; the earlier IO is still alive.
    BoundIO next(m_audA.get(), "next");
    deliver(m_audA.get(), kRecord);
    EXPECT_EQ(next.receiver->count(), 1u);
    EXPECT_EQ(earlier.receiver->count(), 0u);
    deliver(m_audB.get(), kRecord);
    EXPECT_EQ(neighbour.receiver->count(), 1u);

    // Only the entry of `next` is left for A. A result of 2 would mean the earlier IO was still
    // listed.
    EXPECT_EQ(ioList().delFrom_RTP_AUD_OBJ(m_audA.get()), 1u);
    EXPECT_EQ(ioList().delFrom_RTP_AUD_OBJ(m_audA.get()), 0u);
    EXPECT_EQ(ioList().delFrom_RTP_AUD_OBJ(nullptr), 0u);
}

TEST_F(SessionIOListTest, ListDoesNotGrowOverManyMembersInOneSlot) {
    std::vector<std::shared_ptr<VTRTPSESSessionIO>> lingering;  // e.g. held by a DTLS worker a while
    for (int member = 0; member < 50; ++member) {
        BoundIO bound(m_audA.get());
        deliver(m_audA.get(), kRecord);
        EXPECT_EQ(bound.receiver->count(), 1u) << "member " << member;
        EXPECT_LE(ioList().size(), m_baseline + 1);
        EXPECT_EQ(ioList().delFrom_RTP_AUD_OBJ(m_audA.get()), 1u);
        // Keeps the IO alive beyond the loop body, so the list can only shrink through the
        // explicit delete above, not through a destructor.
        lingering.push_back(bound.io);
    }
    EXPECT_EQ(ioList().size(), m_baseline);
}

// The hook releases the test's only strong reference from inside the delivery. The delivery
// therefore needs a reference of its own until the receiver returns, and must give it up before
// `deliver` ends, or the weak pointer would not have expired.
TEST_F(SessionIOListTest, LastOwnerLettingGoDuringDeliveryDestroysTheIOAfterwards) {
    auto receiver = std::make_shared<RecordingReceiver>();
    auto io = VTRTPSESSessionIO::getInstance();
    io->setRecvData(receiver);
    io->setRtpAudObj(m_audA.get());
    std::weak_ptr<VTRTPSESSessionIO> watch = io;
    // The engine thread releases the slot while the datagram is being delivered.
    receiver->hook = [&io] { io.reset(); };
    deliver(m_audA.get(), kRecord);
    EXPECT_EQ(receiver->count(), 1u);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(ioList().size(), m_baseline);
}

// The member loop runs at least 200 rounds and goes on until 1000 deliveries are counted, with
// 100000 rounds as the limit. If 1000 deliveries are reached at round 150, it still continues to
// 200, so both threads get real overlap.
TEST_F(SessionIOListTest, BindingAndDestroyingWhileDatagramsArriveIsSafe) {
    std::atomic<bool> stop{false};
    std::atomic<int> deliveries{0};
    std::thread receiveThread([&] {
        // The upper bound ends the thread even if `stop` is never seen.
        for (int i = 0; i < 1000000 && !stop.load(); ++i) {
            deliver(m_audA.get(), kRecord);
            deliveries.fetch_add(1);
        }
    });
    // Members come and go while datagrams arrive, until both sides have done a fair amount.
    for (int member = 0; member < 100000 && (member < 200 || deliveries.load() < 1000); ++member) {
        // IOs of the audio object receiving and of another one, closed or just released.
        BoundIO bound(m_audA.get());
        BoundIO neighbour(m_audB.get());
        // Even rounds remove A's entry through the list before the IO is destroyed; odd rounds
        // leave the removal to the destructor, so both ways run against the receiving thread.
        if (member % 2 == 0) {
            ioList().delFrom_RTP_AUD_OBJ(m_audA.get());
        }
    }
    stop.store(true);
    // The thread uses locals of this test by reference, so it must have ended before they go out
    // of scope.
    receiveThread.join();
    EXPECT_GE(deliveries.load(), 1000);
}

}  // namespace
}  // namespace sessionio_test
