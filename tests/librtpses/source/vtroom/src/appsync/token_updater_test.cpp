// The token refresh rendezvous over a broadcaster of its own: who asks, who joins, what one login
// result ends, and that a result nobody waited for changes nothing.

#include <Broadcaster.h>
#include <BroadcasterRoomTokenBus.h>
#include <VTRoomTokenUpdater.h>

#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace VELTRANO;

namespace {

// Counts the refresh requests; answers each with a login result when `answers` is set.
struct RefreshCounter {
    explicit RefreshCounter(const std::shared_ptr<Broadcaster>& bus, bool answers) : m_bus(bus) {
        m_owner = std::make_shared<int>(0);
        bus->subscribe(m_owner, Notification::Key::sessionRefreshRequest,
                       [this, answers](const Notification&) {
                           ++requests;
                           if (answers) {
                               m_bus->post(Notification::Key::loginResult);
                           }
                       });
    }
    std::atomic<int> requests{0};

private:
    std::shared_ptr<Broadcaster> m_bus;
    std::shared_ptr<int> m_owner;
};

TEST(TokenUpdater, AnswerOnThePostingThreadCompletesAtOnce) {
    auto bus = std::make_shared<Broadcaster>();
    RefreshCounter account(bus, true);
    auto updater = VTRoomTokenUpdater::create(8500, std::make_shared<BroadcasterRoomTokenBus>(bus));
    EXPECT_TRUE(updater->updateTokenSync());
    EXPECT_TRUE(updater->updateTokenSync());  // each call asks anew
    EXPECT_EQ(account.requests.load(), 2);
}

TEST(TokenUpdater, TwoWaitersBothSucceedOnOneLoginResult) {
    auto bus = std::make_shared<Broadcaster>();
    RefreshCounter account(bus, false);
    auto updater = VTRoomTokenUpdater::create(60000, std::make_shared<BroadcasterRoomTokenBus>(bus));
    auto first = std::async(std::launch::async, [&] { return updater->updateTokenSync(); });
    auto second = std::async(std::launch::async, [&] { return updater->updateTokenSync(); });
    ASSERT_TRUE(
        VELTRANO::TestLoopback::waitUntil([&] { return updater->waiters() == 2; }, std::chrono::seconds(30)));
    bus->post(Notification::Key::loginResult);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    EXPECT_EQ(account.requests.load(), 1);  // the second caller joined the pending request
}

TEST(TokenUpdater, LoginResultWhileNobodyWaitsChangesNothing) {
    auto bus = std::make_shared<Broadcaster>();
    RefreshCounter account(bus, false);
    auto updater = VTRoomTokenUpdater::create(200, std::make_shared<BroadcasterRoomTokenBus>(bus));
    bus->post(Notification::Key::loginResult);
    EXPECT_FALSE(updater->updateTokenSync());  // nobody answers this one
    EXPECT_EQ(account.requests.load(), 1);
    // After a time-out the next caller asks again rather than joining a request that never ends.
    EXPECT_FALSE(updater->updateTokenSync());
    EXPECT_EQ(account.requests.load(), 2);
}

TEST(TokenUpdater, UpdaterGoneBeforeTheResultIsHarmless) {
    auto bus = std::make_shared<Broadcaster>();
    { auto updater = VTRoomTokenUpdater::create(100, std::make_shared<BroadcasterRoomTokenBus>(bus)); }
    bus->post(Notification::Key::loginResult);
    SUCCEED();
}

TEST(TokenUpdater, SingletonKeepsItsFirstTimeout) {
    auto first = IVTRoomTokenUpdater::getSingletonInstance(8500);
    auto second = IVTRoomTokenUpdater::getSingletonInstance(100);
    EXPECT_EQ(first, second);
    auto concrete = std::dynamic_pointer_cast<VTRoomTokenUpdater>(first);
    ASSERT_NE(concrete, nullptr);
    EXPECT_EQ(concrete->timeoutMs(), 8500u);
}

// The process-wide updater may exist before its bus is given: it then asks nobody, and asks through the
// bus from the moment it is given one.
TEST(TokenUpdater, ProcessUpdaterAsksThroughTheBusGivenLater) {
    auto updater = IVTRoomTokenUpdater::getSingletonInstance(8500);
    IVTRoomTokenUpdater::setProcessBus(nullptr);
    EXPECT_FALSE(updater->updateTokenSync());

    auto bus = std::make_shared<Broadcaster>();
    RefreshCounter account(bus, true);
    IVTRoomTokenUpdater::setProcessBus(std::make_shared<BroadcasterRoomTokenBus>(bus));
    EXPECT_TRUE(updater->updateTokenSync());
    EXPECT_EQ(account.requests.load(), 1);
    IVTRoomTokenUpdater::setProcessBus(nullptr);
}

}  // namespace
