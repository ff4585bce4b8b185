// Threads that released their own owner are handed over and joined, not left running.

#include <ThreadReaper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using VELTRANO::ThreadReaper;

// Owns a worker thread; its destructor may run on that very thread, which then cannot join itself.
class SelfReleasingWorker {
public:
    SelfReleasingWorker(std::atomic<bool>& adopted, std::atomic<bool>& ended)
        : m_adopted(adopted), m_ended(ended) {}
    ~SelfReleasingWorker() {
        if (m_thread.get_id() == std::this_thread::get_id()) {
            ThreadReaper::adopt(std::move(m_thread));
            m_adopted = true;
        } else if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    SelfReleasingWorker(const SelfReleasingWorker&) = delete;
    SelfReleasingWorker& operator=(const SelfReleasingWorker&) = delete;

    // The thread holds the only owner and lets go of it on its way out.
    static void startHolding(std::shared_ptr<SelfReleasingWorker> worker) {
        SelfReleasingWorker* raw = worker.get();
        auto handleSet = std::make_shared<std::promise<void>>();
        std::future<void> isHandleSet = handleSet->get_future();
        raw->m_thread =
            std::thread([owner = std::move(worker), isHandleSet = std::move(isHandleSet)]() mutable {
                isHandleSet.wait();  // the destructor below reads the handle
                std::atomic<bool>& ended = owner->m_ended;
                owner.reset();  // the destructor runs here, on the worker itself
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ended = true;
            });
        handleSet->set_value();
    }

private:
    std::atomic<bool>& m_adopted;
    std::atomic<bool>& m_ended;
    std::thread m_thread;
};

TEST(ThreadReaper, JoinsAThreadThatReleasedItsOwnOwner) {
    std::atomic<bool> adopted{false};
    std::atomic<bool> ended{false};
    SelfReleasingWorker::startHolding(std::make_shared<SelfReleasingWorker>(adopted, ended));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!adopted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(adopted.load());
    // The worker still has its last step ahead: joining waits for it.
    ThreadReaper::joinAll();
    EXPECT_TRUE(ended.load());
}

}  // namespace
