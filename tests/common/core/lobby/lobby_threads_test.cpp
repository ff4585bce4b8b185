// The lobby's downloads completing on a worker thread, as the web client runs them, while the main
// thread searches and the pages read the catalogs, the statuses and the tags: every reader sees a whole
// catalog and the last completion's list stands at the end.

#include "LobbyTestSupport.h"

#include <Lobby.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

using namespace VELTRANO;
using namespace lobby_test;

/** Hands every request to one worker thread, which answers it with the next body in turn. */
class WorkerAccess final : public LobbyAccessDelegate {
public:
    // `bodies` must not be empty, because queue() takes an index modulo its size. The thread
    // starts in the constructor body, after every member run() uses has been built.
    explicit WorkerAccess(std::vector<std::string> bodies) : m_bodies(std::move(bodies)) {
        m_worker = std::thread([this] { run(); });
    }
    ~WorkerAccess() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the mutex, so the worker cannot test its condition, miss the notification
            // and sleep on. join() must finish before the members the worker uses are destroyed;
            // requests still queued are answered first.
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    WorkerAccess(const WorkerAccess&) = delete;
    WorkerAccess& operator=(const WorkerAccess&) = delete;

    bool downloadRoomTagDictionary(WebResultCallback callback) override {
        return queue(std::move(callback), R"({"tags":[{"key":"rock","dictionary":{"en":"Rock"}}]})");
    }
    bool downloadOnlineRoomCatalog(const RoomSearchParameter&, WebResultCallback callback) override {
        // An empty body tells queue() to take the next one from the list. Tag requests bring their
        // own and do not advance it.
        return queue(std::move(callback), std::string());
    }
    bool downloadOfflineRoomCatalog(const RoomSearchParameter&, WebResultCallback callback) override {
        return queue(std::move(callback), std::string());
    }
    bool downloadMyRoomCatalog(WebResultCallback) override { return false; }

    /** Waits until every request queued so far was answered. */
    void drain() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // An empty queue is not enough: run() removes a job before its completion runs, so m_busy
        // covers the one in progress.
        m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    }

private:
    bool queue(WebResultCallback callback, std::string body) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (body.empty()) {
                // Chosen under the lock, so bodies follow the order of the requests: with two
                // bodies, requests 0, 1 and 2 get the first, the second and the first again.
                body = m_bodies[m_next++ % m_bodies.size()];
            }
            m_jobs.emplace_back(std::move(callback), std::move(body));
        }
        m_wake.notify_all();
        return true;
    }
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (true) {
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Awake with no job means stop was set. Testing the queue instead of m_stop lets the
            // worker finish what is left.
            if (m_jobs.empty()) {
                return;
            }
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy = true;
            // The completion runs without the lock. Other threads can queue meanwhile, and a
            // completion that asks again does not deadlock on this non-recursive mutex.
            lock.unlock();
            WebResponse response;
            response.result = 0;
            response.body = job.second;
            job.first(response);
            lock.lock();
            m_busy = false;
            m_idle.notify_all();
        }
    }

    std::vector<std::string> m_bodies;
    std::size_t m_next = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<WebResultCallback, std::string>> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    std::thread m_worker;
};

TEST(LobbyThreads, CompletionsOnTheWorkerAndReadersOnTheMainThreadSeeWholeCatalogs) {
    // Declared first and so destroyed last: the lobby and the web access, with its worker, are
    // gone before the main queue is taken down.
    PanelAnnouncements panel20;
    const std::string small = catalog({room("a", "Alpha", false, "rock")});
    const std::string large = catalog({room("a", "Alpha", false, "rock"), room("b", "Beta", true, "jazz"),
                                       room("c", "Gamma", false, "rock")});
    auto access = std::make_shared<WorkerAccess>(std::vector<std::string>{small, large});
    // Runs without a dependency and with the default clock.
    auto lobby = std::make_shared<Lobby>(nullptr, access, panel20.manager());
    const std::vector<std::string> queries = {"", "a", "al", "be", ""};
    for (int round = 0; round < 40; ++round) {
        // Forced, so the cache cannot swallow a round. Even rounds ask online and odd ones
        // offline, in step with the alternating bodies.
        lobby->fetchRoomCatalog(round % 2 ? RoomStatus::offline : RoomStatus::online, true);
        if (round % 10 == 0) {
            lobby->downloadTagDictionary();
        }
        lobby->setQuery(queries[static_cast<std::size_t>(round) % queries.size()]);
        const std::size_t shown = idsOf(lobby->getRoomCatalogJson(RoomStatus::online)).size();
        // 0 is possible until the first completion. Any count other than 0, 1 or 3 would be a
        // catalog seen half replaced.
        EXPECT_TRUE(shown == 0 || shown == 1 || shown == 3) << shown;
        EXPECT_LE(lobby->getRoomCatalogStatus(RoomStatus::online), 1);
        (void)lobby->getAvailableTags();
        (void)lobby->getProperty("b");
    }
    // The checks below need every completion to have returned; without this wait they would race
    // with the worker.
    access->drain();
    lobby->setQuery("");
    // 40 fetches answered in turn, small then large: the last of each catalog was large and small.
    EXPECT_EQ(idsOf(lobby->getRoomCatalogJson(RoomStatus::online)).size(), 1u);
    // Round 38 is online and takes body 38 % 2 = 0, the small one with 1 room. Round 39 is offline
    // and takes body 1, the large one with 3.
    EXPECT_EQ(idsOf(lobby->getRoomCatalogJson(RoomStatus::offline)).size(), 3u);
    EXPECT_EQ(lobby->getRoomCatalogStatus(RoomStatus::online), 0);
    EXPECT_EQ(lobby->getAvailableTags(), std::vector<std::string>{"rock"});
    // Delivers the queued announcements on this thread while the lobby still exists. Their order
    // depends on thread timing, so it is not compared.
    panel20.announced();
}

}  // namespace
