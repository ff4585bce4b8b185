/*
 * Keeps caller-owned messages in a singly linked list through their own first word, with a
 * semaphore counting them and a mutex guarding the links. A sender links the message first and
 * posts the count afterwards; a receiver takes a count first and then unlinks the head. A receiver
 * that holds a count therefore relies on a non-null head. Once asked for, an eventfd is written
 * after the post, so a thread can poll for messages alongside other descriptors.
 */
#include "rtp_md.h"
#include "rtp_md_internal.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <sys/eventfd.h>
#include <unistd.h>

uint32_t rtp_md_create_mailbox(RTP_MD_MAILBOX* mailbox) {
    if (mailbox == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    auto* record = static_cast<RTP_MD_MAILBOX_REC*>(calloc(1, sizeof(RTP_MD_MAILBOX_REC)));
    if (record == nullptr) {
        return RTP_MD_ERR_NORESOURCE;
    }
    record->count = rtp_md_open_anonymous_semaphore(0);
    if (record->count == nullptr) {
        free(record);
        return RTP_MD_ERR_NORESOURCE;
    }
    // Zeroed memory would mean descriptor 0, which is a valid one, so the unset state needs its
    // own value.
    record->wake_fd = -1;
    if (pthread_mutex_init(&record->mutex, nullptr) != 0) {
        sem_close(record->count);
        free(record);
        return RTP_MD_ERR_NORESOURCE;
    }
    *mailbox = record;
    return RTP_MD_OK;
}

uint32_t rtp_md_delete_mailbox(RTP_MD_MAILBOX mailbox) {
    if (mailbox == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    pthread_mutex_destroy(&mailbox->mutex);
    if (mailbox->wake_fd >= 0) {
        close(mailbox->wake_fd);
    }
    sem_close(mailbox->count);
    free(mailbox);
    return RTP_MD_OK;
}

uint32_t rtp_md_send_mailbox(RTP_MD_MAILBOX mailbox, void* message) {
    if (mailbox == nullptr || message == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    auto* link = static_cast<RTP_MD_MSG_LINK*>(message);
    if (pthread_mutex_lock(&mailbox->mutex) != 0) {
        return RTP_MD_ERR_FAIL;
    }
    link->next = nullptr;
    if (mailbox->head == nullptr) {
        mailbox->head = link;
    } else {
        // tail is read only on this branch: after the list empties it still points at a message
        // already handed back.
        mailbox->tail->next = link;
    }
    mailbox->tail = link;
    const int wake_fd = mailbox->wake_fd;
    pthread_mutex_unlock(&mailbox->mutex);
    // Posted after the message is linked; the other way round, a receiver could find head null and
    // dereference it.
    sem_post(mailbox->count);
    // Written after the post, so a reader woken by the descriptor already finds the count raised.
    if (wake_fd >= 0) {
        // Non-blocking: a counter already at its limit is readable anyway.
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(wake_fd, &one, sizeof one);
    }
    return RTP_MD_OK;
}

int rtp_md_mailbox_wake_fd(RTP_MD_MAILBOX mailbox) {
    if (mailbox == nullptr || pthread_mutex_lock(&mailbox->mutex) != 0) {
        return -1;
    }
    if (mailbox->wake_fd < 0) {
        // A failed eventfd leaves -1 here, so the next call tries again. Non-blocking mode lets
        // the clearing read return at once when nothing was sent.
        mailbox->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    const int wake_fd = mailbox->wake_fd;
    pthread_mutex_unlock(&mailbox->mutex);
    return wake_fd;
}

void rtp_md_clear_mailbox_wake(RTP_MD_MAILBOX mailbox) {
    if (mailbox == nullptr || pthread_mutex_lock(&mailbox->mutex) != 0) {
        return;
    }
    const int wake_fd = mailbox->wake_fd;
    pthread_mutex_unlock(&mailbox->mutex);
    uint64_t count = 0;
    if (wake_fd >= 0) {
        // One read resets the counter to zero, however many sends added to it.
        [[maybe_unused]] const ssize_t taken = read(wake_fd, &count, sizeof count);
    }
}

namespace {

// Takes the oldest message once the count has been taken for it.
uint32_t takeCounted(RTP_MD_MAILBOX mailbox, void** message) {
    if (pthread_mutex_lock(&mailbox->mutex) != 0) {
        // Give the count back so that it still matches the queue.
        sem_post(mailbox->count);
        return RTP_MD_ERR_FAIL;
    }
    RTP_MD_MSG_LINK* first = mailbox->head;
    mailbox->head = first->next;
    pthread_mutex_unlock(&mailbox->mutex);
    *message = first;
    return RTP_MD_OK;
}

}  // namespace

uint32_t rtp_md_recv_mailbox(RTP_MD_MAILBOX mailbox, void** message) {
    if (mailbox == nullptr || message == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    if (rtp_md_sem_wait_restarting(mailbox->count) != RTP_MD_OK) {
        return RTP_MD_ERR_FAIL;
    }
    return takeCounted(mailbox, message);
}

uint32_t rtp_md_recv_mailbox_timed(RTP_MD_MAILBOX mailbox, void** message, uint32_t timeout_ms) {
    if (mailbox == nullptr || message == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += static_cast<time_t>(timeout_ms / 1000);
    until.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
    // Both nanosecond parts are below one second, so one carry is enough: 1500 ms from 10 s
    // 700000000 ns gives 11 s 1200000000 ns, carried to 12 s 200000000 ns.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so a wait resumed after a signal still ends on time.
    while (sem_clockwait(mailbox->count, CLOCK_MONOTONIC, &until) != 0) {
        if (errno == ETIMEDOUT) {
            return RTP_MD_ERR_NOTAVAIL;
        }
        if (errno != EINTR) {
            return RTP_MD_ERR_FAIL;
        }
    }
    return takeCounted(mailbox, message);
}

uint32_t rtp_md_peek_mailbox(RTP_MD_MAILBOX mailbox) {
    if (mailbox == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    if (pthread_mutex_lock(&mailbox->mutex) != 0) {
        return RTP_MD_ERR_FAIL;
    }
    // Looks at the list, not the count, so a message can show here just before its post.
    const bool has_message = mailbox->head != nullptr;
    pthread_mutex_unlock(&mailbox->mutex);
    return has_message ? RTP_MD_OK : RTP_MD_ERR_NOTAVAIL;
}
