/*
 * Wraps a heap-allocated futex lock word in an opaque handle, checking the handle for null and
 * leaving the locking itself to RtpMdFutexLock.
 */
#include "rtp_md.h"
#include "rtp_md_internal.h"

#include <new>

uint32_t rtp_md_create_lock(RTP_MD_LOCK* lock) {
    if (lock == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    // Built with new rather than calloc so that the constructor sets the lock word to free.
    auto* record = new (std::nothrow) RTP_MD_LOCK_REC;
    if (record == nullptr) {
        return RTP_MD_ERR_NORESOURCE;
    }
    *lock = record;
    return RTP_MD_OK;
}

uint32_t rtp_md_delete_lock(RTP_MD_LOCK lock) {
    if (lock == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    delete lock;
    return RTP_MD_OK;
}

uint32_t rtp_md_lock(RTP_MD_LOCK lock) {
    if (lock == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    lock->word.lock();
    return RTP_MD_OK;
}

uint32_t rtp_md_unlock(RTP_MD_LOCK lock) {
    if (lock == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    lock->word.unlock();
    return RTP_MD_OK;
}
