// Start and end of the socket layer.
#include "netc_internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int32_t kReceiverPriority = 50;

netc_module g_module;

// Each closed end is set to -1, so a second call does nothing until a new pipe is made.
void closeWakePipe(netc_module& module) {
    for (int* end : {&module.wake_read, &module.wake_write}) {
        if (*end >= 0) {
            close(*end);
            *end = -1;
        }
    }
}

void deleteSlotLocks(netc_module& module) {
    for (netc_slot& slot : module.slots) {
        if (slot.ring_lock != nullptr) {
            rtp_md_delete_lock(slot.ring_lock);
            slot.ring_lock = nullptr;
        }
    }
}

bool createSlotLocks(netc_module& module) {
    for (netc_slot& slot : module.slots) {
        slot.state.store(NETC_SLOT_FREE);
        slot.fd.store(-1);
        slot.handoff = nullptr;
        // On failure the slot's own lock is nulled first, so that the cleanup deletes only the
        // locks made before it.
        if (rtp_md_create_lock(&slot.ring_lock) != RTP_MD_OK) {
            slot.ring_lock = nullptr;
            deleteSlotLocks(module);
            return false;
        }
    }
    return true;
}

bool canCreateIpv6Socket() {
    int fd = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

}  // namespace

netc_module& netc_globals() {
    return g_module;
}

RTP_MD_LOCK netc_moduleLock() {
    // Made once and kept: init and end must be able to take it at any time.
    static RTP_MD_LOCK lock = [] {
        RTP_MD_LOCK made = nullptr;
        return rtp_md_create_lock(&made) == RTP_MD_OK ? made : nullptr;
    }();
    return lock;
}

void netc_wakeReceiver() {
    const char byte = 0;
    // The pipe is non-blocking; when it is full the receiver is already awake.
    while (write(g_module.wake_write, &byte, 1) < 0 && errno == EINTR) {
    }
}

void netc_closeSlot(netc_slot* slot) {
    rtp_md_lock(slot->ring_lock);
    // Taking the descriptor out with an exchange leaves -1 behind, so a repeated call cannot close
    // a number the system has since given to something else.
    int fd = slot->fd.exchange(-1);
    if (fd >= 0) {
        close(fd);
    }
    netc_ringDestroy(&slot->ring);
    slot->held.present.store(false);
    slot->callback = nullptr;
    // Stored last, so a slot does not read as free while its descriptor and ring still exist.
    slot->state.store(NETC_SLOT_FREE);
    rtp_md_unlock(slot->ring_lock);
}

uint32_t netc_initModule(void) {
    // Checked before the guard, which would otherwise lock a null lock.
    if (netc_moduleLock() == nullptr) {
        return NETC_ERR_RESOURCES;
    }
    NetcModuleLockGuard guard;
    netc_module& module = g_module;
    if (module.state.load() != NETC_MODULE_STOPPED) {
        return NETC_ERR_WRONG_STATE;
    }
    if (!createSlotLocks(module)) {
        return NETC_ERR_RESOURCES;
    }
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        deleteSlotLocks(module);
        return NETC_ERR_RESOURCES;
    }
    module.wake_read = pipe_ends[0];
    module.wake_write = pipe_ends[1];
    for (pollfd& entry : module.polls) {
        // poll skips negative descriptors, so entries without a socket cost nothing.
        entry = pollfd{-1, POLLIN, 0};
    }
    // The wake pipe takes the extra entry after those of the slots.
    module.polls[NETC_SLOT_COUNT].fd = module.wake_read;
    // Set before the task is created, so the receiver finds the module running from its first
    // step; a failed creation takes it back.
    module.state.store(NETC_MODULE_RUNNING);
    if (rtp_md_create_task_ex(&module.receiver, netc_receiverMain, kReceiverPriority, 0, nullptr) !=
        RTP_MD_OK) {
        module.state.store(NETC_MODULE_STOPPED);
        closeWakePipe(module);
        deleteSlotLocks(module);
        return NETC_ERR_FAILED;
    }
    module.has_ipv6 = canCreateIpv6Socket();
    return NETC_OK;
}

void netc_endModule(void) {
    if (netc_moduleLock() == nullptr) {
        return;
    }
    NetcModuleLockGuard guard;
    netc_module& module = g_module;
    if (module.state.load() != NETC_MODULE_RUNNING) {
        return;
    }
    // Must precede the wake and the shutdowns: a reader they release then finds the module no
    // longer running and returns NETC_ERR_FAILED instead of waiting again.
    module.state.store(NETC_MODULE_ENDING);
    netc_wakeReceiver();
    // Readers blocked in netc_recvUdp return once their socket is shut down.
    for (netc_slot& slot : module.slots) {
        int fd = slot.fd.load();
        if (slot.state.load() == NETC_SLOT_DIRECT && fd >= 0) {
            shutdown(fd, SHUT_RDWR);
        }
    }
    // Comes before the pipe and slots are closed, since the receiver polls their descriptors.
    rtp_md_delete_task(module.receiver);
    module.receiver = nullptr;
    closeWakePipe(module);
    for (netc_slot& slot : module.slots) {
        if (slot.state.load() != NETC_SLOT_FREE) {
            netc_closeSlot(&slot);
        }
        // netc_closeSlot leaves the semaphore alone, so it is deleted here, for slots that are
        // already free too.
        if (slot.handoff != nullptr) {
            rtp_md_delete_semaphore(slot.handoff);
            slot.handoff = nullptr;
        }
    }
    // Only after the loop above, because netc_closeSlot takes each slot's ring lock.
    deleteSlotLocks(module);
    module.state.store(NETC_MODULE_STOPPED);
}
