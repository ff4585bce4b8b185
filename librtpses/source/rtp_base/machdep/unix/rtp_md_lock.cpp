#include "rtp_md.h"
#include "rtp_md_internal.h"

#include <cstdlib>

uint32_t rtp_md_create_lock(RTP_MD_LOCK* lock) {
    if (lock == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    auto* record = static_cast<RTP_MD_LOCK_REC*>(calloc(1, sizeof(RTP_MD_LOCK_REC)));
    if (record == nullptr) {
        return RTP_MD_ERR_NORESOURCE;
    }
    if (pthread_mutex_init(&record->mutex, nullptr) != 0) {
        free(record);
        return RTP_MD_ERR_FAIL;
    }
    *lock = record;
    return RTP_MD_OK;
}

uint32_t rtp_md_delete_lock(RTP_MD_LOCK lock) {
    if (lock == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    pthread_mutex_destroy(&lock->mutex);
    free(lock);
    return RTP_MD_OK;
}

uint32_t rtp_md_lock(RTP_MD_LOCK lock) {
    if (lock == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    return pthread_mutex_lock(&lock->mutex) == 0 ? RTP_MD_OK : RTP_MD_ERR_FAIL;
}

uint32_t rtp_md_unlock(RTP_MD_LOCK lock) {
    if (lock == nullptr) {
        return RTP_MD_ERR_BADPARAM;
    }
    pthread_mutex_unlock(&lock->mutex);
    return RTP_MD_OK;
}
