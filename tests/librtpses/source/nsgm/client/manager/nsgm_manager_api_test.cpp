// Handle creation, argument checks and the marshalling of calls onto the manager thread.
#include "NsgmManagerFixture.h"

#include <netc.h>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace nsgm_manager_test {
namespace {

using Edit = void (*)(nsgm_group_param&);

// One row edits a single field of a usable parameter record. An expected value of 0 marks the row
// as accepted; anything else is the exact error code. The name becomes part of the test name, so
// it must be unique and use only letters, digits and underscores.
struct BadParamCase {
    const char* name;
    Edit edit;
    uint32_t expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in a
// failure instead of its raw bytes.
void PrintTo(const BadParamCase& c, std::ostream* os) {
    *os << c.name;
}

// Most limits come as a pair, the largest accepted value and the first one past it, such as
// port_count 8 and 9. The lambdas capture nothing, which is what lets them convert to the plain
// function pointer Edit.
const BadParamCase kParamCases[] = {
    {"group_name_127_accepted",
     [](nsgm_group_param& p) {
         // The longest accepted name is 127 characters with the terminator at index 127. The next
         // row overwrites all 128 bytes, so no terminator is left.
         std::memset(p.group_name, 'g', 127);
         p.group_name[127] = 0;
     },
     0},
    {"group_name_128_unterminated", [](nsgm_group_param& p) { std::memset(p.group_name, 'g', 128); },
     NSGM_ERR_BAD_ARGUMENT},
    {"group_name_empty", [](nsgm_group_param& p) { p.group_name[0] = 0; }, NSGM_ERR_BAD_ARGUMENT},
    {"port_count_0", [](nsgm_group_param& p) { p.port_count = 0; }, NSGM_ERR_BAD_ARGUMENT},
    {"port_count_8_accepted", [](nsgm_group_param& p) { p.port_count = 8; }, 0},
    {"port_count_9", [](nsgm_group_param& p) { p.port_count = 9; }, NSGM_ERR_BAD_ARGUMENT},
    {"member_class_8_accepted", [](nsgm_group_param& p) { p.member_class = 8; }, 0},
    {"member_class_9", [](nsgm_group_param& p) { p.member_class = 9; }, NSGM_ERR_BAD_ARGUMENT},
    {"key_length_128_accepted", [](nsgm_group_param& p) { p.group_key_len = 128; }, 0},
    {"key_length_129", [](nsgm_group_param& p) { p.group_key_len = 129; }, NSGM_ERR_BAD_ARGUMENT},
    {"data_length_255_accepted", [](nsgm_group_param& p) { p.group_data_len = 255; }, 0},
    {"data_length_256", [](nsgm_group_param& p) { p.group_data_len = 256; }, NSGM_ERR_BAD_ARGUMENT},
    {"attribute_length_64_accepted", [](nsgm_group_param& p) { p.member_attr_len = 64; }, 0},
    {"attribute_length_65", [](nsgm_group_param& p) { p.member_attr_len = 65; }, NSGM_ERR_BAD_ARGUMENT},
    {"join_mode_3", [](nsgm_group_param& p) { p.join_mode = 3; }, NSGM_ERR_BAD_ARGUMENT},
    {"server_name_empty", [](nsgm_group_param& p) { p.server_name[0] = 0; }, NSGM_ERR_BAD_ARGUMENT},
    {"server_name_unterminated", [](nsgm_group_param& p) { std::memset(p.server_name, 's', 256); },
     NSGM_ERR_BAD_ARGUMENT},
    {"member_text_unterminated", [](nsgm_group_param& p) { std::memset(p.member_text, 't', 64); },
     NSGM_ERR_BAD_ARGUMENT},
    {"no_result_callback", [](nsgm_group_param& p) { p.result_cb = nullptr; }, NSGM_ERR_BAD_ARGUMENT},
    {"no_event_callback", [](nsgm_group_param& p) { p.event_cb = nullptr; }, NSGM_ERR_BAD_ARGUMENT},
};

// ManagerFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CreateParamTest : public ManagerFixture, public ::testing::WithParamInterface<BadParamCase> {};

// The edit is applied to an otherwise acceptable record, so a refusal can only come from the
// edited field.
TEST_P(CreateParamTest, ChecksEveryField) {
    nsgm_group_param p = param("group");
    GetParam().edit(p);
    const uint32_t result = nsgm_CreateHandle(&p);
    if (GetParam().expected == 0) {
        // Success returns the handle number itself, not 0, so an accepted row is recognised by a
        // value below NSGM_HANDLE_COUNT.
        EXPECT_LT(result, NSGM_HANDLE_COUNT) << nsgm_ErrorName(result);
    } else {
        EXPECT_EQ(result, GetParam().expected) << nsgm_ErrorName(result);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, CreateParamTest, ::testing::ValuesIn(kParamCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

using CreateTest = ManagerFixture;

// Takes a reference so that the temporary returned by param() can be passed on by address, and
// hands back the code unjudged for calls that are meant to fail.
uint32_t createRaw(const nsgm_group_param& p) {
    return nsgm_CreateHandle(&p);
}

TEST_F(CreateTest, AbsentRecordIsABadArgument) {
    EXPECT_EQ(nsgm_CreateHandle(nullptr), NSGM_ERR_BAD_ARGUMENT);
}

// A handle's identity is server endpoint, group name and realm together. Changing the realm or the
// port alone is enough to get a second handle for the same group name.
TEST_F(CreateTest, SameServerGroupAndRealmTwiceIsRefused) {
    const uint32_t first = create(param("room"));
    EXPECT_EQ(createRaw(param("room")), NSGM_ERR_WRONG_STATE);
    nsgm_group_param other_realm = param("room");
    other_realm.realm_id = kRealm + 1;
    EXPECT_LT(nsgm_CreateHandle(&other_realm), NSGM_HANDLE_COUNT);
    nsgm_group_param other_port = param("room");
    other_port.server.port = static_cast<uint16_t>(other_port.server.port + 1);
    EXPECT_LT(nsgm_CreateHandle(&other_port), NSGM_HANDLE_COUNT);
    // A closed handle's slot and identity are free again.
    EXPECT_EQ(nsgm_CloseHandle(first), 0u);
    // The two other handles are still open here, so getting the first number back shows that the
    // freed slot is reused and that its identity no longer counts as taken.
    EXPECT_EQ(createRaw(param("room")), first);
}

// Slots are handed out in ascending order, 0 to 12. The extra call uses a new group name, so its
// refusal comes from the full table and not from a duplicate identity.
TEST_F(CreateTest, FourteenthHandleFindsNoSlot) {
    for (uint32_t i = 0; i < NSGM_HANDLE_COUNT; ++i) {
        EXPECT_EQ(createRaw(param("g" + std::to_string(i))), i);
    }
    EXPECT_EQ(createRaw(param("g13")), NSGM_ERR_RESOURCES);
}

// Three refusals are told apart: 13 is outside the table (bad argument), handle + 1 is a valid
// number without a handle (not available), and the handle itself exists but has not joined (wrong
// state).
TEST_F(CreateTest, HandleNumbersAreChecked) {
    const uint32_t handle = create(param("room"));
    nsgm_join_status status{};
    EXPECT_EQ(nsgm_GetJoinStatus(13, &status), NSGM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(nsgm_GetJoinStatus(handle + 1, &status), NSGM_ERR_NOT_AVAILABLE);
    EXPECT_EQ(nsgm_GetJoinStatus(handle, nullptr), NSGM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(nsgm_CloseHandle(13), NSGM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(nsgm_CloseHandle(handle + 1), NSGM_ERR_NOT_AVAILABLE);
    EXPECT_EQ(nsgm_Join(handle + 1), NSGM_ERR_NOT_AVAILABLE);
    // Kind 3 is refused as an argument, while kind 1 is a known kind with nothing pending, hence
    // the different code.
    EXPECT_EQ(nsgm_Cancel(handle, 3), NSGM_ERR_BAD_ARGUMENT);
    EXPECT_EQ(nsgm_Cancel(handle, 1), NSGM_ERR_WRONG_STATE);
    EXPECT_EQ(nsgm_Bye(handle), NSGM_ERR_WRONG_STATE);
    EXPECT_EQ(nsgm_Eject(handle, 0), NSGM_ERR_WRONG_STATE);
    nsgm_export_info info{};
    EXPECT_EQ(nsgm_Export(handle, 5, &info), NSGM_ERR_WRONG_STATE);
    const nsgm_notify_data notify{};
    EXPECT_EQ(nsgm_Notify(handle, &notify), NSGM_ERR_WRONG_STATE);
}

TEST_F(CreateTest, StatusCarriesTheCleanedCopy) {
    nsgm_group_param p = param("room");
    // Bytes after a terminator and after a used length never reach the copy.
    std::memcpy(p.group_name, "room\0garbage", 12);
    std::memcpy(p.group_key, "KEYxxxx", 7);
    // Only the first three key bytes count, so the four x bytes copied after them must be gone
    // from the status.
    p.group_key_len = 3;
    p.use_ipv6_ext = 1;
    const uint32_t handle = create(p);
    nsgm_join_status status{};
    ASSERT_EQ(nsgm_GetJoinStatus(handle, &status), 0u);
    EXPECT_STREQ(status.group_name, "room");
    // EXPECT_STREQ stops at the terminator, so the seven bytes that held "garbage" (index 5 to 11)
    // are compared with zeros separately.
    EXPECT_EQ(std::string(status.group_name + 5, 7), std::string(7, '\0'));
    // The explicit length 4 keeps the zero byte in both strings; it shows that the byte right
    // after the used key length was cleared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(status.group_key), 4), std::string("KEY\0", 4));
    EXPECT_EQ(status.group_key_len, 3u);
    EXPECT_EQ(status.member_id, 0u);
    EXPECT_EQ(status.realm_id, kRealm);
    EXPECT_STREQ(status.server_name, kServerName.c_str());
    EXPECT_EQ(status.use_ipv6_ext, 1);
    EXPECT_EQ(status.group_data_len, 0u);
}

TEST_F(CreateTest, UpnpIsAvailableOnceTheWorkerRuns) {
    EXPECT_EQ(nsgm_EnableUPnP(1), 0u);
    EXPECT_EQ(nsgm_EnableUPnP(0), 0u);
}

// Uses plain TEST without the fixture, so the module has not been started here. The zeroed record
// would be a bad argument on a running manager, so this also fixes the order: the running check
// comes before the argument check.
TEST(ManagerNotRunningTest, EveryQueuedCallIsInTheWrongState) {
    nsgm_group_param p{};
    nsgm_join_status status{};
    EXPECT_EQ(nsgm_CreateHandle(&p), NSGM_ERR_WRONG_STATE);
    EXPECT_EQ(nsgm_Join(0), NSGM_ERR_WRONG_STATE);
    EXPECT_EQ(nsgm_GetJoinStatus(0, &status), NSGM_ERR_WRONG_STATE);
    EXPECT_EQ(nsgm_EnableUPnP(1), NSGM_ERR_WRONG_STATE);
    EXPECT_EQ(nsgm_EndModule(), NSGM_ERR_WRONG_STATE);
}

/** Holds the manager thread inside the join's result callback until released. */
class Gate {
public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    /** Never leaves the manager thread held, also when an assertion ends the test early. */
    ~Gate() {
        // The hook refers to this gate, so it is taken out first; open() then releases a manager
        // thread that is already waiting in hold().
        Recorder::instance().setHook(nullptr);
        open();
    }
    // Announces under the mutex that the thread has arrived, then waits. The wait gives up the
    // mutex, which is what lets waitHeld() and open() proceed.
    void hold() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        // The predicate covers spurious wake-ups and an open() that came first: with m_open
        // already set the call returns at once.
        m_changed.wait(lock, [&] { return m_open; });
    }
    // Returns false when no thread arrived within kDeadline, so a missing callback fails the test
    // instead of hanging it.
    bool waitHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, kDeadline, [&] { return m_held; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        // Both waits share one condition variable, so all waiters are woken and each checks its
        // own flag.
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Neither flag is ever cleared, so a gate works once: after open() every later hold() passes
    // straight through.
    bool m_held = false;
    bool m_open = false;
};

using MarshallingTest = ManagerFixture;

TEST_F(MarshallingTest, FourCallersWaitAndTheFifthFindsNoWaitObject) {
    const uint32_t handle = create(param("room"));
    Gate gate;
    Recorder::instance().setHook([&](const Recorded& r) {
        if (r.kind == Recorded::kResult && r.code == NSGM_FNCD_JOIN) {
            gate.hold();
        }
    });
    ASSERT_EQ(nsgm_Join(handle), 0u);
    // The callers may start only when the manager thread is held; otherwise it could answer them
    // at once and no wait object would stay in use.
    ASSERT_TRUE(gate.waitHeld());

    std::atomic<int> done{0};
    // Destroying a joinable std::thread terminates the process, so this guard joins the callers on
    // early exits too. It opens the gate first, because the callers wait for the held manager
    // thread.
    struct Joiner {
        std::vector<std::thread>& threads;
        Gate& gate;
        ~Joiner() {
            gate.open();
            for (auto& t : threads) {
                if (t.joinable()) {
                    t.join();
                }
            }
        }
    };
    std::vector<std::thread> callers;
    Joiner joiner{callers, gate};
    // The start value tells a call that never returned from one that returned 0. Each thread
    // writes only its own element and the vectors are not resized.
    std::vector<uint32_t> results(4, 0xDEAD);
    std::vector<nsgm_join_status> statuses(4);
    for (size_t i = 0; i < 4; ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs.
        callers.emplace_back([&, i] {
            results[i] = nsgm_GetJoinStatus(handle, &statuses[i]);
            ++done;
        });
    }
    // All four callers must own a wait object before the fifth call, or that call could still get
    // a free one and block on the held manager.
    ASSERT_TRUE(Recorder::instance().waitFor([] { return nsgm_md_wobj_in_use() == 4; }));
    nsgm_join_status fifth{};
    EXPECT_EQ(nsgm_GetJoinStatus(handle, &fifth), NSGM_ERR_RESOURCES);
    // None of the four has finished, so the refusal was met with all of them still waiting.
    EXPECT_EQ(done.load(), 0);
    gate.open();
    for (auto& caller : callers) {
        caller.join();
    }
    // The queued calls run after the join callback returns, and each gets its own complete answer
    // with the new member id.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(results[i], 0u);
        EXPECT_EQ(statuses[i].member_id, memberIdOf("room"));
    }
}

TEST_F(MarshallingTest, CallFromACallbackFailsInsteadOfWaitingOnItself) {
    const uint32_t handle = create(param("room"));
    std::atomic<uint32_t> inner{0xDEAD};
    Recorder::instance().setHook([&](const Recorded& r) {
        if (r.kind == Recorded::kResult && r.code == NSGM_FNCD_JOIN) {
            nsgm_join_status status{};
            // The hook runs on the thread that would have to serve the queued call, so waiting
            // here could never end; the call has to be refused instead.
            inner = nsgm_GetJoinStatus(handle, &status);
        }
    });
    // The hook runs before the result is recorded, so the inner code is already stored when join()
    // sees the result.
    join(handle);
    EXPECT_EQ(inner.load(), NSGM_ERR_WRONG_STATE);
}

// The "." and ".." entries are counted too, so the value is two above the number of threads. It is
// meant only for comparing two readings.
size_t threadCount() {
    size_t count = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dir != nullptr && readdir(dir) != nullptr) {
        ++count;
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return count;
}

/** Inodes of the files under /dev/shm that this process maps: its named semaphores, unlinked or not. */
std::set<ino_t> mappedShmInodes() {
    std::set<ino_t> inodes;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string address, permissions, offset, device, path;
        ino_t inode = 0;
        // An anonymous mapping has no path, so the extraction fails and its line is skipped. For
        // an unlinked file the kernel appends "(deleted)" after the path, which is not read, so
        // such files are still found.
        if (fields >> address >> permissions >> offset >> device >> inode >> path &&
            path.rfind("/dev/shm/", 0) == 0) {
            inodes.insert(inode);
        }
    }
    return inodes;
}

/** Named semaphores of this process's manager still visible in the system (they are unlinked right after
 *  creation). The names are shared by every process: another program's manager shows each of its own
 *  for an instant, so only the files this process maps count. */
size_t visibleWaitSemaphores() {
    const std::set<ino_t> own = mappedShmInodes();
    // With an empty set the count below would be 0 whatever is in the directory, so that case is
    // reported as a failure.
    EXPECT_FALSE(own.empty()) << "the running manager maps no semaphore";
    size_t count = 0;
    DIR* dir = opendir("/dev/shm");
    while (dir != nullptr) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        struct stat file {};
        // The C library puts "sem." before a semaphore's name. An entry that disappears between
        // readdir and stat makes stat fail and is skipped, and the inode comparison drops
        // semaphores of other processes.
        if (std::strncmp(entry->d_name, "sem.NSGM.", 9) == 0 &&
            ::stat((std::string("/dev/shm/") + entry->d_name).c_str(), &file) == 0 &&
            own.count(file.st_ino) != 0) {
            ++count;
        }
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return count;
}

// Takes a 0 return from netc_getRawSocketId as the sign of an open slot and stops at the first
// one.
bool anyNetcSlotOpen() {
    for (uint32_t slot = 0; slot < NETC_SLOT_COUNT; ++slot) {
        int fd = -1;
        if (netc_getRawSocketId(slot, &fd) == 0) {
            return true;
        }
    }
    return false;
}

// While the manager thread is held, the end call is queued first and a status call behind it. The
// second must be completed with an error, not left waiting on a manager that has ended.
TEST_F(MarshallingTest, EndCompletesLaterCallsAndLeavesNothingBehind) {
    const uint32_t handle = create(param("room"));
    Gate gate;
    Recorder::instance().setHook([&](const Recorded& r) {
        if (r.kind == Recorded::kResult && r.code == NSGM_FNCD_JOIN) {
            gate.hold();
        }
    });
    ASSERT_EQ(nsgm_Join(handle), 0u);
    ASSERT_TRUE(gate.waitHeld());
    std::atomic<uint32_t> end_result{0xDEAD};
    std::vector<std::thread> threads;
    struct Joiner {
        std::vector<std::thread>& threads;
        Gate& gate;
        ~Joiner() {
            gate.open();
            for (auto& t : threads) {
                if (t.joinable()) {
                    t.join();
                }
            }
        }
    } joiner{threads, gate};
    // Runs on its own thread because the end call blocks until the held manager thread gets to it.
    threads.emplace_back([&] { end_result = nsgm_EndModule(); });
    m_started = false;
    // Fixes the order in the queue: without this wait the status call could get in front of the
    // end call and succeed.
    ASSERT_TRUE(Recorder::instance().waitFor([] { return nsgm_test_queue_length() == 1; }));
    std::atomic<uint32_t> late_result{0xDEAD};
    nsgm_join_status status{};
    threads.emplace_back([&] { late_result = nsgm_GetJoinStatus(handle, &status); });
    // Shows that the late call was really queued before the gate opens, and not turned away by a
    // manager that had already ended.
    ASSERT_TRUE(Recorder::instance().waitFor([] { return nsgm_test_queue_length() == 2; }));
    gate.open();
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(end_result.load(), 0u);
    EXPECT_EQ(late_result.load(), NSGM_ERR_WRONG_STATE);
    EXPECT_FALSE(anyNetcSlotOpen());
    EXPECT_EQ(nsgm_md_wobj_in_use(), 0u);

    // Threads and sockets come back to what they were, and the module starts again.
    Recorder::instance().setHook(nullptr);
    // Counted after both helper threads were joined and the manager has ended, so it is the
    // baseline without a manager thread.
    const size_t threads_before = threadCount();
    ASSERT_EQ(nsgm_InitModule(), 0u);
    EXPECT_EQ(nsgm_InitModule(), NSGM_ERR_WRONG_STATE);
    EXPECT_TRUE(anyNetcSlotOpen());
    // The names must already be gone when nsgm_InitModule returns, while the mappings still exist.
    EXPECT_EQ(visibleWaitSemaphores(), 0u);
    ASSERT_EQ(nsgm_EndModule(), 0u);
    EXPECT_FALSE(anyNetcSlotOpen());
    EXPECT_EQ(threadCount(), threads_before);
}

}  // namespace
}  // namespace nsgm_manager_test
