#pragma once
/* Shared pieces of the engine tests: a manual clock, bounded waits, a call that holds the engine thread,
 * a callback recorder and access to an instance on the engine thread. */

#include "InternalLogWatch.h"

#include <rtp_ses.h>
#include <rtp_ses_engine_internal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrano_test {

inline std::atomic<uint32_t> g_manual_now{1000};
inline uint32_t manual_clock() {
    return g_manual_now.load();
}

/** Polls `condition` until it holds or the deadline passes; returns its last value. */
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= until) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/** Runs `body` with the instance of `handle` on the engine thread and returns the call's result. */
inline uint32_t on_engine(RTP_SES_CTX* handle, std::function<void(RTP_SES_OBJ*)> body) {
    auto run = [](RTP_SES_OBJ* obj, void* prm) -> uint32_t {
        (*static_cast<std::function<void(RTP_SES_OBJ*)>*>(prm))(obj);
        // The engine notes a duty that began waiting only after the call has returned, and starts the
        // duty's time from then: noted here, before the caller goes on, a later move of the manual
        // clock always counts for it.
        rtp_ses_timer_note_duties();
        return RTP_SES_OK;
    };
    return rtp_ses_do_api(handle, run, &body, false);
}

/** A call that keeps the engine thread busy until released, so that later messages queue up. */
class EngineBlocker {
public:
    explicit EngineBlocker(RTP_SES_CTX* handle, bool restricted = false) {
        m_thread = std::thread([this, handle, restricted] {
            m_result = rtp_ses_do_api(handle, &EngineBlocker::hold, this, restricted, "blocker");
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered; });
    }
    ~EngineBlocker() {
        release();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    EngineBlocker(const EngineBlocker&) = delete;
    EngineBlocker& operator=(const EngineBlocker&) = delete;

    bool entered() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entered;
    }
    void release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    uint32_t join() {
        release();
        m_thread.join();
        return m_result;
    }

private:
    static uint32_t hold(RTP_SES_OBJ*, void* prm) {
        auto* self = static_cast<EngineBlocker*>(prm);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        self->m_entered = true;
        self->m_changed.notify_all();
        self->m_changed.wait(lock, [self] { return self->m_released; });
        return RTP_SES_OK;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
    uint32_t m_result = 0;
    std::thread m_thread;
};

/** Records the callbacks the tests look at; the user pointer of the instance. */
struct CallbackRecorder {
    std::mutex mutex;
    std::vector<std::pair<rtp_ses::MemberID, RTP_SES_ADD_MEMBER_INFO>> added;
    std::vector<int32_t> leaves;

    static void add_member(void* user, const rtp_ses::MemberID& member, const RTP_SES_ADD_MEMBER_INFO& info,
                           int32_t) {
        auto* self = static_cast<CallbackRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->added.emplace_back(member, info);
    }
    static void notify_leave(void* user, int32_t join_id) {
        auto* self = static_cast<CallbackRecorder*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->leaves.push_back(join_id);
    }

    RTP_SES_NOTIFYFUNCS table() const {
        RTP_SES_NOTIFYFUNCS funcs{};
        funcs.add_member = add_member;
        funcs.notify_leave = notify_leave;
        return funcs;
    }
    size_t added_count() {
        std::lock_guard<std::mutex> lock(mutex);
        return added.size();
    }
    std::vector<int32_t> leave_list() {
        std::lock_guard<std::mutex> lock(mutex);
        return leaves;
    }
};

/** Posts a tick (retrying while the previous one is being freed) and waits until it has been handled. */
inline bool tick_and_wait() {
    const uint32_t before = rtp_ses_ticks_handled();
    if (!wait_until([] { return rtp_ses_post_tick(); })) {
        return false;
    }
    return wait_until([before] { return rtp_ses_ticks_handled() != before; });
}

/** A UDP port held on 127.0.0.1 while the object lives: meanwhile no other socket can take it with a
 *  wildcard bind (nor on 127.0.0.1), and an engine may still bind the same port on another loopback
 *  address. */
class HeldPort {
public:
    HeldPort() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(addr);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        EXPECT_EQ(getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length), 0);
        m_port = ntohs(addr.sin_port);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    ~HeldPort() { close(m_fd); }
    uint16_t port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port = 0;
};

/** A local loopback endpoint on a port that was free a moment ago, paired with a remote on the discard
 *  port (nothing listens there and nothing is expected back). */
inline RTP_SES_ENDPOINT_PAIR loopback_pair() {
    RTP_SES_ENDPOINT_PAIR pair{};
    EXPECT_EQ(netc_pton(NETC_AF_INET4, "127.0.0.1", &pair.local.addr), NETC_OK);
    pair.local.port = HeldPort().port();  // let go at once: the engine binds it on 127.0.0.1 itself
    pair.remote = pair.local;
    pair.remote.port = 9;
    return pair;
}

/** A running engine on the manual clock with ticks posted by the test, one instance bound to `m_handle`
 *  with the recorder's callbacks, the internal log written to a temporary folder. */
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_manual_now.store(1000);
        rtp_ses_test_SetClock(manual_clock);
        rtp_ses_test_SetTimerEnabled(false);
        ASSERT_EQ(rtp_ses_InitModule(), RTP_SES_OK);
        const RTP_SES_NOTIFYFUNCS table = m_recorder.table();
        ASSERT_EQ(rtp_ses_SetupInstance(&m_handle, {&table, &m_recorder}), RTP_SES_OK);
    }
    void TearDown() override {
        if (rtp_ses_mod_state() == RTP_SES_MOD_RUNNING) {
            EXPECT_EQ(rtp_ses_EndModule(), RTP_SES_OK);
        }
        EXPECT_EQ(rtp_ses_mod_state(), RTP_SES_MOD_NONE);
        rtp_ses_test_SetTimerEnabled(true);
        rtp_ses_test_SetClock(nullptr);
        rtp_ses_test_SetModuleList(nullptr);
    }

    InternalLogWatch m_log;
    CallbackRecorder m_recorder;
    RTP_SES_CTX m_handle{};
};

}  // namespace veltrano_test
