/*
 * Exercises shared blocks and their semaphores on real objects in /dev/shm, and the rules for the
 * names they get. The fixture gives each test a name prefix of its own and two handles, the second
 * mostly playing another opener of what the first made. Calls take short names while the files
 * carry the prefix, so checks on the file system have to add it. Closing a handle normally leaves
 * its names behind, so teardown closes first and then removes the names. The bridge name tests
 * work on the process-wide instance tag instead and reset it when done.
 */
#include <smem.h>
#include <smem_bridge.h>

#include <BridgePeer.h>
#include <WaitUntil.h>

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

using VELTRANO::TestBridge::removeNamesWithPrefix;
using VELTRANO::TestBridge::useUniqueNamePrefix;
using VELTRANO::TestLoopback::waitUntil;

class SmemTest : public ::testing::Test {
protected:
    void SetUp() override { m_prefix = useUniqueNamePrefix(); }
    void TearDown() override {
        // Results are not checked: a test may have deleted its handle already, and a second delete
        // answers -1.
        for (SMEM_OBJ* obj : {&m_a, &m_b}) {
            smem_Delete(obj);
        }
        // Needed besides the deletes above, which keep the names unless the handle is marked as
        // owner.
        removeNamesWithPrefix(m_prefix);
    }

    /** Size of the block's file in /dev/shm, -1 when it does not exist. */
    long long blockFileSize(const std::string& name) const {
        struct stat st {};
        // Fits blocks only; a semaphore's file has "sem." in front of the prefix.
        const std::string path = "/dev/shm/" + m_prefix + name;
        return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    }

    static int32_t countOf(SMEM_OBJ* obj) {
        // Starts at a value no test expects, so a failed read cannot pass for a count of 0.
        int32_t count = -1;
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(smem_Count(obj, &count), 0);
        return count;
    }

    std::string m_prefix;
    SMEM_OBJ m_a{};
    SMEM_OBJ m_b{};
};

TEST_F(SmemTest, ReopenKeepsContentsAndSetsOpenedExisting) {
    ASSERT_EQ(smem_Create(&m_a, 4096, "blk", "sem", 0), 0);
    EXPECT_EQ(m_a.opened_existing, 0);
    auto* first = static_cast<unsigned char*>(m_a.address);
    for (int i = 0; i < 4096; ++i) {
        EXPECT_EQ(first[i], 0) << "a new block is zero-filled";
        // The product is cut to a byte: i = 37 gives 259, stored as 3. As 7 is odd, the pattern
        // takes 256 different values before it repeats.
        first[i] = static_cast<unsigned char>(i * 7);
    }
    // The first handle is still open, so the comparison below reads two live mappings of one
    // block.
    ASSERT_EQ(smem_Create(&m_b, 4096, "blk", "sem", 0), 0);
    EXPECT_EQ(m_b.opened_existing, 1);
    EXPECT_EQ(std::memcmp(m_a.address, m_b.address, 4096), 0);
    // The handle keeps the name as it was passed, without the prefix.
    EXPECT_STREQ(m_b.name, "blk");
}

TEST_F(SmemTest, SmallerExistingBlockIsGrownAndLargerOneKept) {
    ASSERT_EQ(smem_Create(&m_a, 100, "grow", "sem", 0), 0);
    std::memset(m_a.address, 0x5A, 100);
    // Deleted without the owner flag, so the 100-byte block stays for the next open to find.
    ASSERT_EQ(smem_Delete(&m_a), 0);
    ASSERT_EQ(smem_Create(&m_a, SMEM_BRIDGE_BLOCK_SIZE, "grow", "sem", 0), 0);
    EXPECT_EQ(m_a.opened_existing, 1);
    EXPECT_EQ(blockFileSize("grow"), SMEM_BRIDGE_BLOCK_SIZE);
    auto* bytes = static_cast<unsigned char*>(m_a.address);
    // First and last byte of the old content: growing must not clear or move it.
    EXPECT_EQ(bytes[0], 0x5A);
    EXPECT_EQ(bytes[99], 0x5A);
    // The grown part is really there: touching the last byte would fault past the object's end.
    bytes[SMEM_BRIDGE_BLOCK_SIZE - 1] = 1;
    // Asks for 64 bytes while the large mapping is still open; cutting the file here would pull
    // the memory from under that mapping.
    ASSERT_EQ(smem_Create(&m_b, 64, "grow", "sem", 0), 0);
    EXPECT_EQ(blockFileSize("grow"), SMEM_BRIDGE_BLOCK_SIZE) << "never shrunk";
    EXPECT_EQ(static_cast<unsigned char*>(m_b.address)[0], 0x5A);
}

TEST_F(SmemTest, StartupCountRaisesAZeroSemaphoreToOne) {
    ASSERT_EQ(smem_Create(&m_a, 64, "blk", "left-at-zero", 0), 0);
    ASSERT_EQ(countOf(&m_a), 0);
    // Takes its tries (about 1.5 s) and then posts the one count.
    ASSERT_EQ(smem_Create(&m_b, 64, "blk", "left-at-zero", 1), 0);
    EXPECT_EQ(countOf(&m_b), 1);
}

TEST_F(SmemTest, StartupCountKeepsAHeldCount) {
    // Creates the semaphore at zero and keeps it open. The three posts then bring it to 3, which a
    // startup count of 1 must neither raise to 4 nor use up.
    ASSERT_EQ(smem_Create(&m_a, 64, "blk", "held", 0), 0);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(smem_Notify(&m_a), 0);
    }
    ASSERT_EQ(smem_Create(&m_b, 64, "blk", "held", 1), 0);
    EXPECT_EQ(countOf(&m_b), 3);
}

TEST_F(SmemTest, NewSemaphoreStartsAtTheGivenCount) {
    ASSERT_EQ(smem_Create(&m_a, 64, "blk", "fresh", 1), 0);
    EXPECT_EQ(countOf(&m_a), 1);
    // Takes the one count and returns at once; with a count of 0 this call would block the test.
    EXPECT_EQ(smem_Wait(&m_a), 0);
    EXPECT_EQ(countOf(&m_a), 0);
}

TEST_F(SmemTest, FailedHandleAnswersMinusOneEverywhere) {
    // A directory where the semaphore's file would be makes the semaphore's open fail.
    const std::string blocker = "/dev/shm/sem." + m_prefix + "blocked";
    ASSERT_EQ(mkdir(blocker.c_str(), 0700), 0);
    // EXPECT lets the test go on after a wrong result, so the directory is removed either way.
    EXPECT_EQ(smem_Create(&m_a, 64, "blk", "blocked", 0), -1);
    rmdir(blocker.c_str());
    EXPECT_EQ(m_a.address, SMEM_MAP_FAILED);
    EXPECT_EQ(m_a.block, nullptr);
    EXPECT_EQ(m_a.semaphore, nullptr);
    EXPECT_EQ(smem_Wait(&m_a), -1);
    EXPECT_EQ(smem_Notify(&m_a), -1);
    EXPECT_EQ(smem_Delete(&m_a), -1);
    EXPECT_EQ(blockFileSize("blk"), -1) << "nothing stays open or created behind a failure";
}

TEST_F(SmemTest, NullArgumentsAndZeroSizeFail) {
    EXPECT_EQ(smem_Create(nullptr, 64, "blk", "sem", 0), -1);
    EXPECT_EQ(smem_Create(&m_a, 64, nullptr, "sem", 0), -1);
    EXPECT_EQ(smem_Create(&m_a, 64, "blk", nullptr, 0), -1);
    EXPECT_EQ(smem_Create(&m_a, 0, "blk", "sem", 0), -1);
    // A refused create still writes the failure marker into the handle.
    EXPECT_EQ(m_a.address, SMEM_MAP_FAILED);
    EXPECT_EQ(smem_Delete(nullptr), -1);
    EXPECT_EQ(smem_Wait(nullptr), -1);
    EXPECT_EQ(smem_Notify(nullptr), -1);
}

TEST_F(SmemTest, SecondDeleteFails) {
    ASSERT_EQ(smem_Create(&m_a, 64, "blk", "sem", 0), 0);
    EXPECT_EQ(smem_Delete(&m_a), 0);
    // A deleted handle looks like one whose create failed, which is why later calls on it answer
    // -1.
    EXPECT_EQ(m_a.address, SMEM_MAP_FAILED);
    EXPECT_EQ(smem_Delete(&m_a), -1);
    EXPECT_EQ(smem_Notify(&m_a), -1);
}

TEST_F(SmemTest, OwnerDeleteRemovesBothNamesOtherwiseTheyStay) {
    ASSERT_EQ(smem_Create(&m_a, 64, "blk", "sem", 0), 0);
    ASSERT_EQ(smem_Delete(&m_a), 0);
    EXPECT_EQ(blockFileSize("blk"), 64);
    ASSERT_EQ(smem_Create(&m_a, 64, "blk", "sem", 0), 0);
    // Ownership is looked at when deleting, so setting the flag after the create is enough.
    m_a.owner = 1;
    ASSERT_EQ(smem_Delete(&m_a), 0);
    EXPECT_EQ(blockFileSize("blk"), -1);
    struct stat st {};
    EXPECT_NE(stat(("/dev/shm/sem." + m_prefix + "sem").c_str(), &st), 0);
}

TEST_F(SmemTest, LongNamesAreCutBehindTheSlash) {
    const std::string block_name(300, 'b');
    const std::string sem_name(300, 's');
    ASSERT_EQ(smem_Create(&m_a, 64, block_name.c_str(), sem_name.c_str(), 0), 0);
    // The prefix counts towards the limit and the slash does not: a longer prefix leaves room for
    // fewer characters of the name.
    const std::string expected_block = "/" + (m_prefix + block_name).substr(0, SMEM_MAX_SYSTEM_NAME);
    const std::string expected_sem = "/" + (m_prefix + sem_name).substr(0, SMEM_MAX_SEM_SYSTEM_NAME);
    EXPECT_EQ(std::string(m_a.block->system_name), expected_block);
    EXPECT_EQ(std::string(m_a.semaphore->system_name), expected_sem);
    // The name kept in the handle is cut too, at a limit of its own.
    EXPECT_EQ(std::strlen(m_a.name), SMEM_MAX_NAME);
    // A second open by another name of the same first 253 characters meets the same block.
    const std::string other = block_name.substr(0, 280);
    ASSERT_EQ(smem_Create(&m_b, 64, other.c_str(), sem_name.c_str(), 0), 0);
    EXPECT_EQ(m_b.opened_existing, 1);
}

// Raised in the signal handler on the waiting thread and read by the test thread, hence atomic.
std::atomic<int> g_signals{0};
void countSignal(int) {
    g_signals.fetch_add(1);
}

/** The kernel's state letter of thread `tid` of this process ('S' while it sleeps in a wait). */
char threadState(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the thread's name in parentheses and may itself hold spaces or ')'.
    // Searching from the end copes with that: in "12 (a) b) S 1" the last ')' plus 2 lands on 'S'.
    const size_t paren = text.rfind(')');
    // A thread that is gone gives '?', which callers see as not sleeping.
    return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

TEST_F(SmemTest, SignalDoesNotEndAWait) {
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: the wait sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    ASSERT_EQ(smem_Create(&m_a, 64, "blk", "sig", 0), 0);
    std::atomic<pid_t> tid{0};
    // 99 is no answer of the wait (0 or -1), so it means "not returned yet".
    std::atomic<int32_t> result{99};
    std::thread waiter([&] {
        // The kernel's thread id, which both /proc and tgkill take; std::thread::id does not offer
        // it.
        tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
        result.store(smem_Wait(&m_a));
    });
    // The signal proves something only if it meets the thread inside the wait, so the test first
    // sees it asleep.
    ASSERT_TRUE(waitUntil([&] { return tid.load() != 0 && threadState(tid.load()) == 'S'; }));
    const int before = g_signals.load();
    ASSERT_TRUE(waitUntil([&] {
        // Aimed at the waiting thread; a signal to the whole process could be handled by another
        // thread and interrupt nothing.
        syscall(SYS_tgkill, getpid(), tid.load(), SIGUSR1);
        return g_signals.load() > before;
    }));
    // Interrupted but still waiting: only the post ends it, with success.
    ASSERT_TRUE(waitUntil([&] { return threadState(tid.load()) == 'S'; }));
    EXPECT_EQ(result.load(), 99);
    ASSERT_EQ(smem_Notify(&m_a), 0);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(SmemTest, WordWaitEndsOnAWakeThroughAnotherMappingOfTheBlock) {
    // Two mappings of one block stand for two processes: the word has a different address in each.
    ASSERT_EQ(smem_Create(&m_a, 4096, "blk", "word", 0), 0);
    ASSERT_EQ(smem_Create(&m_b, 4096, "blk", "word", 0), 0);
    // Same offset in both mappings: index 4 is byte 16.
    auto* word_a = static_cast<uint32_t*>(m_a.address) + 4;
    auto* word_b = static_cast<uint32_t*>(m_b.address) + 4;
    ASSERT_NE(static_cast<void*>(word_a), static_cast<void*>(word_b));
    // A new block holds 0, which differs from 7. Times are in nanoseconds, so this limit is 4 s
    // and the next one 1 ms.
    EXPECT_TRUE(smem_WaitWordChange(word_a, 7, 4000000000u)) << "differs already: no wait";
    EXPECT_FALSE(smem_WaitWordChange(word_a, 0, 1000000)) << "unchanged when the time is up";
    EXPECT_FALSE(smem_WaitWordChange(nullptr, 0, 1000));

    struct Case {
        const char* what;
        uint32_t new_value;
        bool changed;
    };
    for (const Case c : {Case{"woken, unchanged", 0, false}, Case{"changed and woken", 1, true}}) {
        SCOPED_TRACE(c.what);
        // Reads 0 in both rounds, as the first adds 0. The second round then stores 1, which the
        // waiter must report as a change.
        const uint32_t seen = __atomic_load_n(word_a, __ATOMIC_ACQUIRE);
        std::atomic<pid_t> tid{0};
        std::atomic<int> result{-1};
        // The longest wait the call takes (about 4.3 s): only a wake ends it within the 2 s below.
        std::thread waiter([&] {
            tid.store(static_cast<pid_t>(syscall(SYS_gettid)));
            result.store(smem_WaitWordChange(word_a, seen, UINT32_MAX) ? 1 : 0);
        });
        ASSERT_TRUE(waitUntil([&] { return tid.load() != 0 && threadState(tid.load()) == 'S'; }));
        // Stored before the wake, or a woken waiter could still read the old value.
        __atomic_store_n(word_b, seen + c.new_value, __ATOMIC_RELEASE);
        const bool returned = waitUntil(
            [&] {
                // A wake that finds no waiter is lost, so every poll sends another.
                smem_WakeWord(word_b);
                return result.load() != -1;
            },
            std::chrono::seconds(2));
        // Joined before the checks; the wait's own time limit ends it even if no wake arrives.
        waiter.join();
        EXPECT_TRUE(returned) << "the wake through the other mapping did not reach the waiter";
        EXPECT_EQ(result.load(), c.changed ? 1 : 0);
    }
}

TEST_F(SmemTest, NamePrefixRulesAndUnlink) {
    const std::string kept = smem_NamePrefix();
    EXPECT_EQ(smem_SetNamePrefix("has/slash"), -1);
    // Refused for its length and not cut, unlike the long names given to smem_Create.
    EXPECT_EQ(smem_SetNamePrefix(std::string(65, 'p').c_str()), -1);
    EXPECT_EQ(std::string(smem_NamePrefix()), kept);
    ASSERT_EQ(smem_Create(&m_a, 64, "gone", "gone", 0), 0);
    ASSERT_EQ(smem_Delete(&m_a), 0);
    EXPECT_EQ(blockFileSize("gone"), 64);
    EXPECT_EQ(smem_Unlink("gone", "gone"), 0);
    EXPECT_EQ(blockFileSize("gone"), -1);
    EXPECT_EQ(smem_Unlink("gone", "gone"), 0) << "absent names are no error";
}

struct NamesCase {
    const char* tag;
    bool internal;
    const char* block;
    const char* semaphore;
};

void PrintTo(const NamesCase& c, std::ostream* os) {
    *os << c.block << " tag '" << c.tag << "'";
}

class BridgeNamesTest : public ::testing::TestWithParam<NamesCase> {
protected:
    // The tag belongs to the process and would otherwise leak into later tests.
    void TearDown() override { smem_SetInstanceTag(nullptr); }
};

// An external pair ignores the tag, while an internal pair gets "_room7" added to both names. The
// internal block and semaphore may share one name because the semaphore's file starts with "sem.".
TEST_P(BridgeNamesTest, TagChangesOnlyInternalNames) {
    const NamesCase& c = GetParam();
    ASSERT_EQ(smem_SetInstanceTag(c.tag), 0);
    SMEM_BRIDGE_NAMES names{};
    ASSERT_EQ(smem_BridgeNames(c.internal, &names), 0);
    EXPECT_STREQ(names.block, c.block);
    EXPECT_STREQ(names.semaphore, c.semaphore);
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeNamesTest,
                         ::testing::Values(NamesCase{"", false, "vt_vst_bridge2", "vt_vst_bridge_sem2"},
                                           NamesCase{"room7", false, "vt_vst_bridge2", "vt_vst_bridge_sem2"},
                                           NamesCase{"", true, "vt_internal_bridge2", "vt_internal_bridge2"},
                                           NamesCase{"room7", true, "vt_internal_bridge2_room7",
                                                     "vt_internal_bridge2_room7"}));

TEST(BridgeNamesRules, BadTagsAreRefusedAndTheOldOneStays) {
    ASSERT_EQ(smem_SetInstanceTag("good-1"), 0);
    // The last entry has only allowed characters and fails by its length of 33.
    for (const char* bad : {"a/b", "a b", "dot.ted", "123456789012345678901234567890123"}) {
        EXPECT_EQ(smem_SetInstanceTag(bad), -1) << bad;
    }
    EXPECT_STREQ(smem_InstanceTag(), "good-1");
    EXPECT_EQ(smem_BridgeNames(true, nullptr), -1);
    // No fixture resets the tag here, so the test does it itself.
    smem_SetInstanceTag(nullptr);
}

}  // namespace
