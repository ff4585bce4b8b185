/*
 * Backs each SMEM_OBJ with a POSIX shared memory object and a named semaphore, and adds a futex
 * wait on a word inside such a block. smem_Create fills the handle with a semaphore record and a
 * block record; smem_Wait, smem_Notify and smem_Count use the first, and smem_Delete releases
 * both. System names are built from one process-wide prefix, so it has to be set before handles
 * are opened. The handle calls return 0 or -1, and a failed smem_Create leaves no records in the
 * handle.
 */
#include "smem.h"
#include "smem_bridge.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kPermissions = 0660;
constexpr int kStartupTries = 50;
constexpr long kStartupSleepNs = 30L * 1000 * 1000;
constexpr size_t kMaxPrefix = 64;

// Written only before handles are opened (tests, program start); read when names are built.
char g_prefix[kMaxPrefix + 1] = "";
char g_instance_tag[SMEM_MAX_INSTANCE_TAG + 1] = "";

// smem_Wait loads this once per call, so a replacement takes effect with the next call and not for
// a wait that is already blocked.
std::atomic<SMEM_SEM_WAIT_FN> g_sem_wait{sem_wait};

// nanosleep writes the time still left back into `rest`, so a signal splits the pause but does not
// shorten it. `ns` goes into tv_nsec undivided and must stay below one second.
void sleepNs(long ns) {
    timespec rest{0, ns};
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

/** "/" + prefix + name, cut to `limit` characters behind the "/". */
void systemName(const char* name, char (&out)[SMEM_MAX_SYSTEM_NAME + 2], uint32_t limit) {
    // The size counts the slash and the terminator: a limit of 10 leaves 10 characters for prefix
    // and name together. Longer text is cut without an error, so names that differ only behind the
    // limit become the same object. `limit` may not exceed SMEM_MAX_SYSTEM_NAME, the bound of the
    // array.
    std::snprintf(out, size_t{limit} + 2, "/%s%s", g_prefix, name);
}

// Zeroing makes both record pointers null, which the other calls test before use. It clears
// `owner` too, so a caller that wants smem_Delete to remove the names sets it after smem_Create.
void resetHandle(SMEM_OBJ* obj) {
    std::memset(obj, 0, sizeof(*obj));
    obj->address = SMEM_MAP_FAILED;
}

void closeSemaphore(SMEM_SEM_REC* rec) {
    sem_close(rec->sem);
    std::free(rec);
}

/** Opens the object for reading and writing, creating it when absent; sets *existed. -1 on failure. */
int openBlock(const char* system_name, bool* existed) {
    errno = 0;
    // O_EXCL joins the existence test and the creation into one step: of several processes racing
    // for the name, one creates it and the others get EEXIST.
    int fd = shm_open(system_name, O_RDWR | O_CREAT | O_EXCL, kPermissions);
    if (fd >= 0) {
        *existed = false;
        return fd;
    }
    if (errno != EEXIST) {
        return -1;
    }
    // Without O_CREAT, so this fails when the object was unlinked since the first attempt.
    fd = shm_open(system_name, O_RDWR, kPermissions);
    if (fd >= 0) {
        *existed = true;
    }
    return fd;
}

/** Gives the object at least `size` bytes: grown when smaller (contents kept), never shrunk. */
bool ensureSize(int fd, uint32_t size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    // A new object has size 0 and goes on to ftruncate. A larger existing one keeps its size,
    // because other processes may have its tail mapped.
    if (st.st_size >= static_cast<off_t>(size)) {
        return true;
    }
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

}  // namespace

int32_t smem_Init(void) {
    return 0;
}

int32_t smem_End(void) {
    return 0;
}

int32_t smem_Create(SMEM_OBJ* obj, uint32_t size, const char* block_name, const char* sem_name,
                    uint32_t initial_count) {
    // Null arguments return before the handle is touched; a size of 0 is refused only after the
    // reset.
    if (obj == nullptr || block_name == nullptr || sem_name == nullptr) {
        return -1;
    }
    resetHandle(obj);
    if (size == 0) {
        return -1;
    }
    auto* sem_rec = static_cast<SMEM_SEM_REC*>(std::calloc(1, sizeof(SMEM_SEM_REC)));
    if (sem_rec == nullptr) {
        return -1;
    }
    systemName(sem_name, sem_rec->system_name, SMEM_MAX_SEM_SYSTEM_NAME);
    // `initial_count` counts only when this call creates the semaphore; an existing one keeps its
    // current count.
    sem_rec->sem = sem_open(sem_rec->system_name, O_CREAT, kPermissions, initial_count);
    if (sem_rec->sem == SEM_FAILED) {
        std::free(sem_rec);
        return -1;
    }
    if (initial_count != 0) {
        // A count taken by a process that died while holding it comes back after at most 1.5 s.
        for (int i = 0; i < kStartupTries; ++i) {
            if (sem_trywait(sem_rec->sem) == 0) {
                break;
            }
            sleepNs(kStartupSleepNs);
        }
        // Runs after either outcome of the loop: it gives back the count just taken, or adds one
        // after 50 failed tries.
        sem_post(sem_rec->sem);
    }
    auto* block_rec = static_cast<SMEM_BLOCK_REC*>(std::calloc(1, sizeof(SMEM_BLOCK_REC)));
    if (block_rec == nullptr) {
        closeSemaphore(sem_rec);
        return -1;
    }
    systemName(block_name, block_rec->system_name, SMEM_MAX_SYSTEM_NAME);
    bool existed = false;
    block_rec->fd = openBlock(block_rec->system_name, &existed);
    if (block_rec->fd < 0) {
        std::free(block_rec);
        closeSemaphore(sem_rec);
        return -1;
    }
    // Mapping past the object's end would fault on first touch, so the size is checked, not assumed.
    void* address = MAP_FAILED;
    if (ensureSize(block_rec->fd, size)) {
        address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, block_rec->fd, 0);
    }
    if (address == MAP_FAILED) {
        close(block_rec->fd);
        std::free(block_rec);
        closeSemaphore(sem_rec);
        return -1;
    }
    // The records are attached only when nothing can fail any more, so the error paths above free
    // them without touching the handle. The size is kept because munmap needs it later.
    block_rec->size = size;
    obj->block = block_rec;
    obj->semaphore = sem_rec;
    obj->address = address;
    obj->opened_existing = existed ? 1 : 0;
    std::snprintf(obj->name, sizeof(obj->name), "%s", block_name);
    return 0;
}

// Clears the pointers as it frees, so a second call on the same handle finds no block and returns
// -1.
int32_t smem_Delete(SMEM_OBJ* obj) {
    if (obj == nullptr || obj->block == nullptr) {
        return -1;
    }
    if (obj->address != SMEM_MAP_FAILED && obj->address != nullptr) {
        munmap(obj->address, obj->block->size);
    }
    obj->address = SMEM_MAP_FAILED;
    if (obj->semaphore != nullptr) {
        sem_close(obj->semaphore->sem);
        // Only the owner removes the names, and does so before the record holding the name is
        // freed. Processes that still have the object open can go on using it.
        if (obj->owner != 0) {
            sem_unlink(obj->semaphore->system_name);
        }
        std::free(obj->semaphore);
        obj->semaphore = nullptr;
    }
    close(obj->block->fd);
    if (obj->owner != 0) {
        shm_unlink(obj->block->system_name);
    }
    std::free(obj->block);
    obj->block = nullptr;
    return 0;
}

int32_t smem_Wait(SMEM_OBJ* obj) {
    if (obj == nullptr || obj->semaphore == nullptr) {
        return -1;
    }
    const SMEM_SEM_WAIT_FN wait = g_sem_wait.load(std::memory_order_acquire);
    while (wait(obj->semaphore->sem) != 0) {
        // A signal restarts the wait; other errors end it. A function set through
        // smem_SetSemWaitFunction must therefore report failure through errno as sem_wait does.
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

void smem_SetSemWaitFunction(SMEM_SEM_WAIT_FN wait) {
    g_sem_wait.store(wait != nullptr ? wait : sem_wait, std::memory_order_release);
}

int32_t smem_Notify(SMEM_OBJ* obj) {
    if (obj == nullptr || obj->semaphore == nullptr) {
        return -1;
    }
    return sem_post(obj->semaphore->sem) == 0 ? 0 : -1;
}

// True when the word no longer holds `seen`. The timeout is split for timespec: 1500000000 ns
// become 1 s and 500000000 ns.
bool smem_WaitWordChange(const uint32_t* word, uint32_t seen, uint32_t timeout_ns) {
    if (word == nullptr) {
        return false;
    }
    // Saves the system call when the change is already there. The kernel compares the word with
    // `seen` again before sleeping, so a change after this load is not missed.
    if (__atomic_load_n(word, __ATOMIC_ACQUIRE) != seen) {
        return true;
    }
    // A shared (not process-private) futex: the word lives in a block other processes map too.
    const timespec timeout{static_cast<time_t>(timeout_ns / 1000000000u),
                           static_cast<long>(timeout_ns % 1000000000u)};
    (void)syscall(SYS_futex, word, FUTEX_WAIT, seen, &timeout, nullptr, 0);
    // Wake, timeout and signal all end here and only the word decides, so false can also come
    // before the timeout has passed.
    return __atomic_load_n(word, __ATOMIC_ACQUIRE) != seen;
}

void smem_WakeWord(uint32_t* word) {
    // Wakes every waiter on the word. The caller has to store the new value first, or the woken
    // threads still read the old one.
    if (word != nullptr) {
        (void)syscall(SYS_futex, word, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
    }
}

int32_t smem_Count(SMEM_OBJ* obj, int32_t* count) {
    if (obj == nullptr || count == nullptr || obj->semaphore == nullptr) {
        return -1;
    }
    // POSIX allows a negative value while threads are waiting; it is reported as 0.
    int value = 0;
    if (sem_getvalue(obj->semaphore->sem, &value) != 0) {
        return -1;
    }
    *count = value < 0 ? 0 : value;
    return 0;
}

int32_t smem_Unlink(const char* block_name, const char* sem_name) {
    int32_t result = 0;
    char name[SMEM_MAX_SYSTEM_NAME + 2];
    if (block_name != nullptr) {
        systemName(block_name, name, SMEM_MAX_SYSTEM_NAME);
        // A name that is already gone counts as success, and a failure here does not stop the
        // semaphore from being unlinked.
        if (shm_unlink(name) != 0 && errno != ENOENT) {
            result = -1;
        }
    }
    if (sem_name != nullptr) {
        // Needs the same limit as in smem_Create, or a shortened name would not match.
        systemName(sem_name, name, SMEM_MAX_SEM_SYSTEM_NAME);
        if (sem_unlink(name) != 0 && errno != ENOENT) {
            result = -1;
        }
    }
    return result;
}

int32_t smem_SetNamePrefix(const char* prefix) {
    if (prefix == nullptr) {
        prefix = "";
    }
    // A slash is refused because systemName puts the prefix behind the one leading slash of a
    // POSIX name.
    if (std::strlen(prefix) > kMaxPrefix || std::strchr(prefix, '/') != nullptr) {
        return -1;
    }
    std::snprintf(g_prefix, sizeof(g_prefix), "%s", prefix);
    return 0;
}

const char* smem_NamePrefix(void) {
    return g_prefix;
}

int32_t smem_BridgeNames(bool internal, SMEM_BRIDGE_NAMES* out) {
    if (out == nullptr) {
        return -1;
    }
    // These names come without the prefix, which systemName adds on opening. With the tag "b2"
    // both internal names end in "_b2"; block and semaphore can share one text because they are
    // different kinds of object.
    if (!internal) {
        std::snprintf(out->block, sizeof(out->block), "%s", SMEM_VST_BRIDGE_NAME);
        std::snprintf(out->semaphore, sizeof(out->semaphore), "%s", SMEM_VST_BRIDGE_SEM_NAME);
    } else if (g_instance_tag[0] == '\0') {
        std::snprintf(out->block, sizeof(out->block), "%s", SMEM_INTERNAL_BRIDGE_NAME);
        std::snprintf(out->semaphore, sizeof(out->semaphore), "%s", SMEM_INTERNAL_BRIDGE_NAME);
    } else {
        std::snprintf(out->block, sizeof(out->block), "%s_%s", SMEM_INTERNAL_BRIDGE_NAME, g_instance_tag);
        std::snprintf(out->semaphore, sizeof(out->semaphore), "%s_%s", SMEM_INTERNAL_BRIDGE_NAME,
                      g_instance_tag);
    }
    return 0;
}

int32_t smem_SetInstanceTag(const char* tag) {
    if (tag == nullptr) {
        tag = "";
    }
    const size_t length = std::strlen(tag);
    if (length > SMEM_MAX_INSTANCE_TAG) {
        return -1;
    }
    // The whole tag is tested before it is stored, so a refused one leaves the earlier tag in
    // place.
    for (size_t i = 0; i < length; ++i) {
        const char c = tag[i];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '-';
        if (!allowed) {
            return -1;
        }
    }
    std::snprintf(g_instance_tag, sizeof(g_instance_tag), "%s", tag);
    return 0;
}

const char* smem_InstanceTag(void) {
    return g_instance_tag;
}
