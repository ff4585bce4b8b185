/*
 * Puts a counting semaphore behind an opaque handle: the record holds only the pointer that
 * rtp_md_open_anonymous_semaphore returns, and waiting goes through the shared restarting wait.
 */
#include "rtp_md.h"
#include "rtp_md_internal.h"

#include <cstdlib>

uint32_t rtp_md_create_semaphore(RTP_MD_SEMAPHORE* semaphore) {
    if (semaphore == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    auto* record = static_cast<RTP_MD_SEMAPHORE_REC*>(calloc(1, sizeof(RTP_MD_SEMAPHORE_REC)));
    if (record == nullptr) {
        return RTP_MD_ERR_NORESOURCE;
    }
    // The name is already unlinked when this returns, so deletion needs only sem_close and no
    // name.
    record->sem = rtp_md_open_anonymous_semaphore(1);
    if (record->sem == nullptr) {
        free(record);
        return RTP_MD_ERR_NORESOURCE;
    }
    *semaphore = record;
    return RTP_MD_OK;
}

uint32_t rtp_md_delete_semaphore(RTP_MD_SEMAPHORE semaphore) {
    if (semaphore == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    sem_close(semaphore->sem);
    free(semaphore);
    return RTP_MD_OK;
}

uint32_t rtp_md_wait_semaphore(RTP_MD_SEMAPHORE semaphore) {
    if (semaphore == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    return rtp_md_sem_wait_restarting(semaphore->sem);
}

uint32_t rtp_md_signal_semaphore(RTP_MD_SEMAPHORE semaphore) {
    if (semaphore == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    // At the maximum count sem_post fails and leaves the count unchanged.
    return sem_post(semaphore->sem) == 0 ? RTP_MD_OK : RTP_MD_ERR_FAIL;
}
