/*
 * Exercises the locks and semaphores, and the way semaphores get their system-wide names. Blocking
 * is shown with futures that must stay pending until another thread unlocks or signals. The naming
 * tests set the process-wide next id to a known value and install a hook that records each name
 * while its file still exists; expected names then follow from stepping the id with
 * rtp_md_sem_next_id. The id and the hook are global state, so the fixture puts both back after
 * each test.
 */
#include "rtp_md.h"
#include "rtp_md_internal.h"

#include "rtp_md_test_wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using rtp_md_test::finishesInTime;
using rtp_md_test::staysBlocked;

TEST(RtpMdLock, SerialisesThreads) {
    RTP_MD_LOCK lock = nullptr;
    ASSERT_EQ(rtp_md_create_lock(&lock), RTP_MD_OK);
    constexpr int kThreads = 4;
    // Enough rounds that the threads meet on the lock many times: one that let a second holder in
    // loses updates here on every run.
    constexpr int kRounds = 100000;
    long counter = 0;  // guarded only by the rtp_md lock
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // A failed ASSERT inside the lambda leaves only this thread's loop; the others go
                // on, and the total checked below then comes out short.
                ASSERT_EQ(rtp_md_lock(lock), RTP_MD_OK);
                ++counter;
                ASSERT_EQ(rtp_md_unlock(lock), RTP_MD_OK);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads * 100000 rounds = 400000. Reading without the lock is fine here because all the
    // threads have been joined.
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_EQ(rtp_md_delete_lock(lock), RTP_MD_OK);
}

TEST(RtpMdLock, AWaiterSleepsUntilTheHolderReleases) {
    RTP_MD_LOCK lock = nullptr;
    ASSERT_EQ(rtp_md_create_lock(&lock), RTP_MD_OK);
    ASSERT_EQ(rtp_md_lock(lock), RTP_MD_OK);
    auto waiter = std::async(std::launch::async, [lock] {
        const uint32_t locked = rtp_md_lock(lock);
        // Released before the result is handed back, so that the test thread can take the lock
        // again once the future is ready.
        rtp_md_unlock(lock);
        return locked;
    });
    EXPECT_TRUE(staysBlocked(waiter));
    ASSERT_EQ(rtp_md_unlock(lock), RTP_MD_OK);
    ASSERT_TRUE(finishesInTime(waiter));
    EXPECT_EQ(waiter.get(), RTP_MD_OK);
    // Free again: this thread takes it at once.
    ASSERT_EQ(rtp_md_lock(lock), RTP_MD_OK);
    ASSERT_EQ(rtp_md_unlock(lock), RTP_MD_OK);
    EXPECT_EQ(rtp_md_delete_lock(lock), RTP_MD_OK);
    EXPECT_EQ(rtp_md_lock(nullptr), RTP_MD_ERR_BADPARAM);
    EXPECT_EQ(rtp_md_unlock(nullptr), RTP_MD_ERR_BADPARAM);
}

TEST(RtpMdSemaphore, FirstWaitReturnsSecondBlocksUntilSignal) {
    RTP_MD_SEMAPHORE semaphore = nullptr;
    ASSERT_EQ(rtp_md_create_semaphore(&semaphore), RTP_MD_OK);
    // A new semaphore holds one unit, so this wait takes it without any signal; the next wait
    // finds none left.
    ASSERT_EQ(rtp_md_wait_semaphore(semaphore), RTP_MD_OK);

    auto second_wait =
        std::async(std::launch::async, [semaphore] { return rtp_md_wait_semaphore(semaphore); });
    EXPECT_TRUE(staysBlocked(second_wait));
    ASSERT_EQ(rtp_md_signal_semaphore(semaphore), RTP_MD_OK);
    ASSERT_TRUE(finishesInTime(second_wait));
    EXPECT_EQ(second_wait.get(), RTP_MD_OK);
    EXPECT_EQ(rtp_md_delete_semaphore(semaphore), RTP_MD_OK);
}

// Semaphore naming, observed on the real files that glibc keeps in /dev/shm.
class RtpMdSemaphoreNaming : public ::testing::Test {
protected:
    // One semaphore as the hook saw it. With existed false, mode says nothing about a real file.
    struct Created {
        std::string name;
        bool existed = false;
        mode_t mode = 0;
    };

    // Static because the hook is handed only a name and has no way to reach the fixture object.
    // The mutex covers creations on several threads; the tests read the list only when no creation
    // is running.
    static std::mutex s_mutex;
    static std::vector<Created> s_created;

    // Drops the leading slash: "/RTPC.00000ABC" becomes "/dev/shm/sem.RTPC.00000ABC".
    static std::string shmPath(const std::string& name) { return "/dev/shm/sem." + name.substr(1); }

    // Runs inside semaphore creation, before the name is unlinked. That is the only moment at
    // which the file and its permission bits can be seen, so both are taken here and compared
    // later.
    static void onCreated(const char* name) {
        Created created;
        created.name = name;
        struct stat info {};
        created.existed = stat(shmPath(name).c_str(), &info) == 0;
        created.mode = info.st_mode & 0777;
        std::lock_guard<std::mutex> lock(s_mutex);
        s_created.push_back(created);
    }

    static std::string nameOf(uint32_t id) {
        char name[32];
        rtp_md_sem_format_name(id, name);
        return name;
    }

    // The record list is static and keeps entries from the previous test, so it is emptied before
    // the hook goes in.
    void SetUp() override {
        s_created.clear();
        m_saved_next_id = rtp_md_sem_get_next_id_for_test();
        // Per-process start so that test processes running in parallel never share names.
        m_first_id = (static_cast<uint32_t>(getpid()) * 2654435761u) ^ 0x5A5A0000u;
        rtp_md_sem_set_next_id_for_test(m_first_id);
        rtp_md_sem_set_created_hook_for_test(onCreated);
    }

    // The hook goes first so that nothing more is recorded. The occupied names must be unlinked,
    // since named semaphores outlive the process and would make a later O_EXCL open fail.
    void TearDown() override {
        rtp_md_sem_set_created_hook_for_test(nullptr);
        for (const std::string& name : m_taken) {
            sem_unlink(name.c_str());
        }
        rtp_md_sem_set_next_id_for_test(m_saved_next_id);
    }

    // Occupies a name as another process would.
    void takeName(uint32_t id) {
        const std::string name = nameOf(id);
        sem_t* sem = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
        ASSERT_NE(sem, SEM_FAILED) << name << " errno " << errno;
        // Closing gives up only this handle; the name stays occupied until sem_unlink in TearDown.
        sem_close(sem);
        m_taken.push_back(name);
    }

    uint32_t m_saved_next_id = 0;
    // The multiplier used in SetUp is odd, so different process ids give different starting ids
    // modulo 2^32.
    uint32_t m_first_id = 0;
    std::vector<std::string> m_taken;
};

std::mutex RtpMdSemaphoreNaming::s_mutex;
std::vector<RtpMdSemaphoreNaming::Created> RtpMdSemaphoreNaming::s_created;

TEST_F(RtpMdSemaphoreNaming, SequenceAndNameFormat) {
    EXPECT_EQ(rtp_md_sem_next_id(0x12345678u), 0x37213599u);
    EXPECT_EQ(rtp_md_sem_next_id(0u), 1u);
    EXPECT_EQ(rtp_md_sem_next_id(0xFFFFFFFFu), 0xFD16F124u);
    EXPECT_EQ(nameOf(0xABCu), "/RTPC.00000ABC");
    EXPECT_EQ(nameOf(0xDEADBEEFu), "/RTPC.DEADBEEF");
    // Zero bytes leave the hash unchanged; bytes go least significant first.
    EXPECT_EQ(rtp_md_sem_seed(0x00000102u, 0x00030000u, 0x0000000Au), 60646u);
    // The 60646 above comes from multiplying by 31 and adding each non-zero byte 2, 1, 3, 10 in
    // turn: 2, 63, 1956, 60646. Twelve 0xFF bytes go far past 32 bits, so this line pins the
    // wrap-around as well.
    EXPECT_EQ(rtp_md_sem_seed(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xEB59B740u);
}

TEST_F(RtpMdSemaphoreNaming, TwoSemaphoresTakeConsecutiveIdsExclusiveOwnerOnlyAndUnlinked) {
    RTP_MD_SEMAPHORE first = nullptr;
    RTP_MD_MAILBOX second = nullptr;  // a mailbox's semaphore comes from the same sequence
    ASSERT_EQ(rtp_md_create_semaphore(&first), RTP_MD_OK);
    ASSERT_EQ(rtp_md_create_mailbox(&second), RTP_MD_OK);

    ASSERT_EQ(s_created.size(), 2u);
    EXPECT_EQ(s_created[0].name, nameOf(m_first_id));
    EXPECT_EQ(s_created[1].name, nameOf(rtp_md_sem_next_id(m_first_id)));
    for (const Created& created : s_created) {
        EXPECT_TRUE(created.existed) << created.name;
        EXPECT_EQ(created.mode, 0700u) << created.name;
        struct stat info {};
        // The hook saw the file, yet it is gone once creation returns: the handle keeps working
        // without a name, and nothing is left behind if the process dies.
        EXPECT_NE(stat(shmPath(created.name).c_str(), &info), 0) << created.name << " was not unlinked";
    }
    EXPECT_EQ(rtp_md_delete_semaphore(first), RTP_MD_OK);
    EXPECT_EQ(rtp_md_delete_mailbox(second), RTP_MD_OK);
}

TEST_F(RtpMdSemaphoreNaming, TakenNameMovesOnToTheNextId) {
    takeName(m_first_id);
    RTP_MD_SEMAPHORE semaphore = nullptr;
    ASSERT_EQ(rtp_md_create_semaphore(&semaphore), RTP_MD_OK);
    ASSERT_EQ(s_created.size(), 1u);
    EXPECT_EQ(s_created[0].name, nameOf(rtp_md_sem_next_id(m_first_id)));
    // The other process's semaphore is left alone.
    struct stat info {};
    EXPECT_EQ(stat(shmPath(nameOf(m_first_id)).c_str(), &info), 0);
    EXPECT_EQ(rtp_md_delete_semaphore(semaphore), RTP_MD_OK);
}

TEST_F(RtpMdSemaphoreNaming, FiveTakenNamesFailAndUseFiveIds) {
    // After the loop, id is the one that follows the last occupied name.
    uint32_t id = m_first_id;
    for (int i = 0; i < RTP_MD_SEM_NAME_ATTEMPTS; ++i) {
        takeName(id);
        id = rtp_md_sem_next_id(id);
    }
    RTP_MD_SEMAPHORE semaphore = nullptr;
    EXPECT_EQ(rtp_md_create_semaphore(&semaphore), RTP_MD_ERR_NORESOURCE);
    EXPECT_EQ(semaphore, nullptr);
    RTP_MD_MAILBOX mailbox = nullptr;
    // Wound back so that the mailbox runs into the same occupied names as the semaphore did.
    rtp_md_sem_set_next_id_for_test(m_first_id);
    EXPECT_EQ(rtp_md_create_mailbox(&mailbox), RTP_MD_ERR_NORESOURCE);
    EXPECT_EQ(mailbox, nullptr);
    EXPECT_TRUE(s_created.empty());
    // Failed attempts use up their ids too, so a later creation starts beyond the occupied names
    // instead of retrying them.
    EXPECT_EQ(rtp_md_sem_get_next_id_for_test(), id);
}

TEST_F(RtpMdSemaphoreNaming, FourTakenNamesStillSucceedOnTheFifth) {
    uint32_t id = m_first_id;
    for (int i = 0; i < RTP_MD_SEM_NAME_ATTEMPTS - 1; ++i) {
        takeName(id);
        id = rtp_md_sem_next_id(id);
    }
    RTP_MD_SEMAPHORE semaphore = nullptr;
    ASSERT_EQ(rtp_md_create_semaphore(&semaphore), RTP_MD_OK);
    ASSERT_EQ(s_created.size(), 1u);
    EXPECT_EQ(s_created[0].name, nameOf(id));
    EXPECT_EQ(rtp_md_delete_semaphore(semaphore), RTP_MD_OK);
}

TEST_F(RtpMdSemaphoreNaming, NamesStayUniqueAcrossThreads) {
    constexpr int kThreads = 4;
    constexpr int kEach = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i) {
                RTP_MD_SEMAPHORE semaphore = nullptr;
                ASSERT_EQ(rtp_md_create_semaphore(&semaphore), RTP_MD_OK);
                ASSERT_EQ(rtp_md_delete_semaphore(semaphore), RTP_MD_OK);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Names are unlinked right after creation, so the system would accept a repeated one without
    // an error. Only counting distinct names, 4 * 20 = 80, reveals a repeat.
    std::set<std::string> names;
    for (const Created& created : s_created) {
        names.insert(created.name);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(kThreads * kEach));
}

TEST(RtpMdSemaphoreNamingSeed, FirstUseSeedsFromClockAndPid) {
    const uint32_t saved = rtp_md_sem_get_next_id_for_test();
    // Zero stands for "not seeded yet", so the next creation has to compute a starting id. The old
    // value is put back at the end for the tests that follow.
    rtp_md_sem_set_next_id_for_test(0);
    RTP_MD_SEMAPHORE semaphore = nullptr;
    ASSERT_EQ(rtp_md_create_semaphore(&semaphore), RTP_MD_OK);
    EXPECT_NE(rtp_md_sem_get_next_id_for_test(), 0u);
    EXPECT_EQ(rtp_md_delete_semaphore(semaphore), RTP_MD_OK);
    rtp_md_sem_set_next_id_for_test(saved);
}

}  // namespace
