// The program thread's wake-up: rings from threads and signal handlers, kept until the next wait.

#include <doorbell.h>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace VELTRANO::MemberWiring {
namespace {

using namespace std::chrono_literals;
using Clock = Doorbell::Clock;

TEST(Doorbell, ARingBeforeTheWaitIsKeptAndSeveralCountAsOne) {
    Doorbell bell;
    ASSERT_TRUE(bell.ok());
    EXPECT_FALSE(bell.wait(Clock::duration::zero()));
    bell.ring();
    bell.ring();
    EXPECT_TRUE(bell.wait(Clock::duration::zero()));
    EXPECT_FALSE(bell.wait(Clock::duration::zero()));
    EXPECT_FALSE(bell.wait(5ms));
}

TEST(Doorbell, ARingFromAnotherThreadEndsAWaitWithoutLimit) {
    Doorbell bell;
    ASSERT_TRUE(bell.ok());
    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke.store(bell.wait(Clock::duration::max())); });
    bell.ring();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

std::atomic<Doorbell*> g_bell{nullptr};
std::atomic<bool> g_ring_in_handler{false};

void onSignal(int) {
    if (Doorbell* bell = g_bell.load(); bell != nullptr && g_ring_in_handler.load()) {
        bell->ring();
    }
}

class DoorbellSignal : public ::testing::Test {
protected:
    void SetUp() override {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        ASSERT_EQ(sigaction(SIGUSR2, &action, &m_before), 0);
        ASSERT_TRUE(m_bell.ok());
        g_bell.store(&m_bell);
    }
    void TearDown() override {
        g_bell.store(nullptr);
        sigaction(SIGUSR2, &m_before, nullptr);
    }
    /** Waits on the bell for `limit` on a thread that is signalled every millisecond meanwhile. */
    bool waitWhileSignalled(Clock::duration limit, Clock::duration* waited) {
        std::atomic<bool> done{false};
        std::atomic<bool> signals_stopped{false};
        bool rang = false;
        std::thread waiter([&] {
            const auto start = Clock::now();
            rang = m_bell.wait(limit);
            *waited = Clock::now() - start;
            done.store(true);
            // Still alive for every signal sent to it.
            while (!signals_stopped.load()) {
                std::this_thread::yield();
            }
        });
        while (!done.load()) {
            pthread_kill(waiter.native_handle(), SIGUSR2);
            std::this_thread::sleep_for(1ms);
        }
        signals_stopped.store(true);
        waiter.join();
        return rang;
    }

    Doorbell m_bell;
    struct sigaction m_before {};
};

// A stop or a report request arrives as a signal whose handler rings the bell on the waiting thread.
TEST_F(DoorbellSignal, ARingFromAHandlerOnTheWaitingThreadEndsTheWait) {
    g_ring_in_handler.store(true);
    Clock::duration waited{};
    EXPECT_TRUE(waitWhileSignalled(Clock::duration::max(), &waited));
}

// Other signals interrupt the wait's system call; the wait goes on for the time that is left.
TEST_F(DoorbellSignal, ASignalThatDoesNotRingDoesNotEndTheWaitEarly) {
    g_ring_in_handler.store(false);
    Clock::duration waited{};
    EXPECT_FALSE(waitWhileSignalled(200ms, &waited));
    EXPECT_GE(waited, 200ms);
}

}  // namespace
}  // namespace VELTRANO::MemberWiring
