/*
 * Sends caller-owned messages through a mailbox and checks that the same pointers come out, in
 * order, under blocking, timed and shared reception. The fixture gives each test a fresh mailbox
 * and deletes it afterwards. A message has to stay alive and in place from its send until its
 * receive, which is why the tests keep them in locals or in arrays of fixed size. The last part is
 * a table of calls that each get one null argument, run against a shared live mailbox where a real
 * handle is needed.
 */
#include "rtp_md.h"

#include "rtp_md_test_wait.h"

#include <gtest/gtest.h>

#include <ostream>

#include <poll.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using rtp_md_test::finishesInTime;
using rtp_md_test::staysBlocked;

// A caller-owned message: the first word belongs to the mailbox while queued.
struct TestMessage {
    void* link;
    int producer;
    int sequence;
};

class RtpMdMailbox : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(rtp_md_create_mailbox(&m_mailbox), RTP_MD_OK); }
    void TearDown() override { EXPECT_EQ(rtp_md_delete_mailbox(m_mailbox), RTP_MD_OK); }

    // Blocks while the mailbox is empty. It uses EXPECT because ASSERT works only in functions
    // returning void; after a failed receive the caller gets null.
    TestMessage* receive() {
        void* message = nullptr;
        EXPECT_EQ(rtp_md_recv_mailbox(m_mailbox, &message), RTP_MD_OK);
        return static_cast<TestMessage*>(message);
    }

    RTP_MD_MAILBOX m_mailbox = nullptr;
};

TEST_F(RtpMdMailbox, ThreeMessagesComeOutInOrderAndPeekFollowsTheQueue) {
    EXPECT_EQ(rtp_md_peek_mailbox(m_mailbox), RTP_MD_ERR_NOTAVAIL);
    TestMessage messages[3] = {{nullptr, 0, 1}, {nullptr, 0, 2}, {nullptr, 0, 3}};
    for (TestMessage& message : messages) {
        ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &message), RTP_MD_OK);
    }
    EXPECT_EQ(rtp_md_peek_mailbox(m_mailbox), RTP_MD_OK);
    for (TestMessage& message : messages) {
        EXPECT_EQ(receive(), &message);
    }
    EXPECT_EQ(rtp_md_peek_mailbox(m_mailbox), RTP_MD_ERR_NOTAVAIL);

    // Emptied and refilled: the stale tail must not leak into the new list.
    ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &messages[1]), RTP_MD_OK);
    // Sent in the reverse of their first order, so anything left over from the first round would
    // show up as a wrong pointer below.
    ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &messages[0]), RTP_MD_OK);
    EXPECT_EQ(receive(), &messages[1]);
    EXPECT_EQ(receive(), &messages[0]);
}

TEST_F(RtpMdMailbox, ReceiveOnEmptyBlocksUntilTheNextSend) {
    auto received = std::async(std::launch::async, [this] { return receive(); });
    EXPECT_TRUE(staysBlocked(received));
    TestMessage message{nullptr, 0, 7};
    ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &message), RTP_MD_OK);
    ASSERT_TRUE(finishesInTime(received));
    EXPECT_EQ(received.get(), &message);
}

TEST_F(RtpMdMailbox, TimedReceiveEndsEmptyHandedOrWithTheMessage) {
    void* message = nullptr;
    // Zero only looks and returns, while 20 ms really waits; both report the same code when
    // nothing arrives.
    EXPECT_EQ(rtp_md_recv_mailbox_timed(m_mailbox, &message, 0), RTP_MD_ERR_NOTAVAIL);
    EXPECT_EQ(rtp_md_recv_mailbox_timed(m_mailbox, &message, 20), RTP_MD_ERR_NOTAVAIL);
    EXPECT_EQ(message, nullptr) << "nothing written without a message";

    TestMessage queued{nullptr, 0, 1};
    ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &queued), RTP_MD_OK);
    EXPECT_EQ(rtp_md_recv_mailbox_timed(m_mailbox, &message, 0), RTP_MD_OK);
    EXPECT_EQ(message, &queued);
    EXPECT_EQ(rtp_md_peek_mailbox(m_mailbox), RTP_MD_ERR_NOTAVAIL) << "the count follows the queue";

    // A long wait ends with a message sent meanwhile, not with its time limit.
    auto received = std::async(std::launch::async, [this] {
        void* got = nullptr;
        const uint32_t result = rtp_md_recv_mailbox_timed(m_mailbox, &got, 600000);
        // A timed-out or failed receive becomes null, which cannot equal the address of the
        // message sent below.
        return result == RTP_MD_OK ? static_cast<TestMessage*>(got) : nullptr;
    });
    EXPECT_TRUE(staysBlocked(received));
    TestMessage later{nullptr, 0, 2};
    ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &later), RTP_MD_OK);
    ASSERT_TRUE(finishesInTime(received));
    EXPECT_EQ(received.get(), &later);
}

// True only if input is waiting. The POLLIN test is needed because poll also returns 1 for errors
// and hang-ups, which it reports unasked. A time-out of 0 makes this a plain probe.
bool readable(int fd, int timeout_ms) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, timeout_ms) == 1 && (entry.revents & POLLIN) != 0;
}

TEST_F(RtpMdMailbox, WakeDescriptorTurnsReadableOnEachSendUntilClearedAndLeavesTheQueueAlone) {
    EXPECT_EQ(rtp_md_mailbox_wake_fd(nullptr), -1);
    TestMessage before{nullptr, 0, 1};
    ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &before), RTP_MD_OK);
    // The descriptor comes into being with this call, after a message was queued, and that message
    // does not make it readable. A thread that wants to sleep on it must therefore look into the
    // mailbox first.
    const int fd = rtp_md_mailbox_wake_fd(m_mailbox);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(rtp_md_mailbox_wake_fd(m_mailbox), fd) << "one descriptor per mailbox";
    EXPECT_FALSE(readable(fd, 0)) << "only sends after it was made wake it";

    TestMessage messages[2] = {{nullptr, 0, 2}, {nullptr, 0, 3}};
    for (TestMessage& message : messages) {
        ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &message), RTP_MD_OK);
    }
    EXPECT_TRUE(readable(fd, 0));
    // Clearing resets the descriptor but removes no message. After a clear the mailbox has to be
    // drained until it is empty, or messages sit there with nothing left to announce them.
    rtp_md_clear_mailbox_wake(m_mailbox);
    EXPECT_FALSE(readable(fd, 0)) << "one clear takes every wake";
    // The queue still holds all three in order: the descriptor counts nothing of its own.
    EXPECT_EQ(receive(), &before);
    EXPECT_EQ(receive(), &messages[0]);
    EXPECT_EQ(receive(), &messages[1]);
    EXPECT_EQ(rtp_md_peek_mailbox(m_mailbox), RTP_MD_ERR_NOTAVAIL);

    // A thread asleep on the descriptor wakes for a send from another thread.
    auto woke = std::async(std::launch::async, [fd] { return readable(fd, 600000); });
    EXPECT_TRUE(staysBlocked(woke));
    // The message can be sent again because it was received above and is no longer queued.
    ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &before), RTP_MD_OK);
    ASSERT_TRUE(finishesInTime(woke));
    EXPECT_TRUE(woke.get());
    EXPECT_EQ(receive(), &before);
}

TEST_F(RtpMdMailbox, FirstInFirstOutPerSenderAcrossThreads) {
    constexpr int kProducers = 3;
    constexpr int kEach = 2000;
    // Sized in full before the threads start: the mailbox holds pointers into these vectors, so
    // they must not reallocate. Each producer writes only to its own row.
    std::vector<std::vector<TestMessage>> messages(kProducers, std::vector<TestMessage>(kEach));
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([this, p, &messages] {
            for (int i = 0; i < kEach; ++i) {
                messages[p][i] = {nullptr, p, i};
                ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &messages[p][i]), RTP_MD_OK);
            }
        });
    }
    std::vector<int> next_sequence(kProducers, 0);
    for (int n = 0; n < kProducers * kEach; ++n) {
        TestMessage* message = receive();
        ASSERT_NE(message, nullptr);
        // Only the order within one producer is fixed. After 0, 1 from producer 2, its next
        // message must carry 2, whatever the others sent in between.
        ASSERT_EQ(message->sequence, next_sequence[message->producer]) << "producer " << message->producer;
        ++next_sequence[message->producer];
    }
    for (auto& producer : producers) {
        producer.join();
    }
    EXPECT_EQ(rtp_md_peek_mailbox(m_mailbox), RTP_MD_ERR_NOTAVAIL);
}

TEST_F(RtpMdMailbox, SeveralReceiversShareTheMessages) {
    constexpr int kReceivers = 3;
    std::vector<std::future<TestMessage*>> received;
    for (int r = 0; r < kReceivers; ++r) {
        received.push_back(std::async(std::launch::async, [this] { return receive(); }));
    }
    TestMessage messages[kReceivers] = {};
    for (TestMessage& message : messages) {
        ASSERT_EQ(rtp_md_send_mailbox(m_mailbox, &message), RTP_MD_OK);
    }
    std::vector<TestMessage*> got;
    for (auto& future : received) {
        ASSERT_TRUE(finishesInTime(future));
        got.push_back(future.get());
    }
    for (TestMessage& message : messages) {
        // Exactly one: 0 would mean a lost message, 2 a message handed to two receivers.
        EXPECT_EQ(std::count(got.begin(), got.end(), &message), 1);
    }
}

// Every entry that takes a handle or an output pointer rejects null with the bad-argument code.
struct NullCase {
    const char* name;
    // Kept as a callable so that the call happens inside the test body and not while the table is
    // being built.
    std::function<uint32_t()> call;
};

// GoogleTest finds this overload by argument type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const NullCase& c, std::ostream* out) {
    *out << c.name;
}

class RtpMdNullHandles : public ::testing::TestWithParam<NullCase> {};

TEST_P(RtpMdNullHandles, GiveBadParam) {
    EXPECT_EQ(GetParam().call(), RTP_MD_ERR_BADPARAM);
}

// A real mailbox for the cases where another argument is null, so that only that argument can
// cause the rejection. It is made on first use and then shared. It stays empty, so a receive that
// waited before checking its output pointer would hang instead of passing.
RTP_MD_MAILBOX liveMailbox() {
    static RTP_MD_MAILBOX mailbox = [] {
        RTP_MD_MAILBOX made = nullptr;
        rtp_md_create_mailbox(&made);
        return made;
    }();
    return mailbox;
}

TestMessage g_message{};

const NullCase kNullCases[] = {
    {"create_lock", [] { return rtp_md_create_lock(nullptr); }},
    {"delete_lock", [] { return rtp_md_delete_lock(nullptr); }},
    {"lock", [] { return rtp_md_lock(nullptr); }},
    {"unlock", [] { return rtp_md_unlock(nullptr); }},
    {"create_semaphore", [] { return rtp_md_create_semaphore(nullptr); }},
    {"delete_semaphore", [] { return rtp_md_delete_semaphore(nullptr); }},
    {"wait_semaphore", [] { return rtp_md_wait_semaphore(nullptr); }},
    {"signal_semaphore", [] { return rtp_md_signal_semaphore(nullptr); }},
    {"create_mailbox", [] { return rtp_md_create_mailbox(nullptr); }},
    {"delete_mailbox", [] { return rtp_md_delete_mailbox(nullptr); }},
    {"send_null_mailbox", [] { return rtp_md_send_mailbox(nullptr, &g_message); }},
    {"send_null_message", [] { return rtp_md_send_mailbox(liveMailbox(), nullptr); }},
    {"recv_null_mailbox",
     [] {
         // A valid place for the result leaves the handle as the only null argument.
         void* message = nullptr;
         return rtp_md_recv_mailbox(nullptr, &message);
     }},
    {"recv_null_place", [] { return rtp_md_recv_mailbox(liveMailbox(), nullptr); }},
    {"recv_timed_null_mailbox",
     [] {
         void* message = nullptr;
         return rtp_md_recv_mailbox_timed(nullptr, &message, 0);
     }},
    {"recv_timed_null_place", [] { return rtp_md_recv_mailbox_timed(liveMailbox(), nullptr, 0); }},
    {"peek_mailbox", [] { return rtp_md_peek_mailbox(nullptr); }},
    {"get_systime", [] { return rtp_md_get_systime(nullptr); }},
    {"get_macaddr", [] { return rtp_md_get_macaddr(nullptr); }},
};

INSTANTIATE_TEST_SUITE_P(AllEntries, RtpMdNullHandles, ::testing::ValuesIn(kNullCases),
                         [](const ::testing::TestParamInfo<NullCase>& param_info) {
                             // The name becomes part of the test name, so it must be unique in the
                             // table and made of letters, digits and underscores only.
                             return param_info.param.name;
                         });

}  // namespace
