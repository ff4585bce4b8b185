#pragma once
/*
 * Per-instance media state that the device object does not hold: the backing-track player with its
 * hand-over record, the stored path and the fade slots. Static storage, one per instance slot; only the
 * engine thread touches it, apart from the player's readers (audio I/O thread) and `refill_pending`.
 */

#include "rtp_ses_obj_internal.h"

#include <audfile.h>
#include <rtp_ses_dev.h>

#include <atomic>
#include <cstdint>

inline constexpr uint32_t RTP_SES_AUDFILE_PATH_BYTES = 4096; /* with the terminating zero */
inline constexpr uint32_t RTP_SES_FADE_TARGETS = 3;

/** One fade target's recorded request. */
struct RTP_SES_FADE_SLOT {
    uint32_t state; /* the kind of the accepted request: 0 none, 1 in, 2 out, 3 held silent */
    uint32_t remaining_ms;
    uint32_t duration_ms;
    uint32_t param[4];
};

struct RTP_SES_MEDIA_STATE {
    AUDFILE_OBJ player;            /* large: keep in static storage */
    RTP_SES_DEV_PLAYER dev_player; /* what dev.audfile points at while the track plays */
    char path[RTP_SES_AUDFILE_PATH_BYTES];
    RTP_SES_FADE_SLOT fade[RTP_SES_FADE_TARGETS];
    std::atomic<bool> refill_pending; /* a refill request is queued for the engine thread */
};

/** The media state of `obj` (one of the two instances). */
RTP_SES_MEDIA_STATE& rtp_ses_media_state(const RTP_SES_OBJ* obj);

/** Holds the instance's device lock for its scope (the audio I/O thread holds it for one cycle). */
class RtpSesDevLock {
public:
    explicit RtpSesDevLock(RTP_SES_OBJ* obj) : m_lock(obj->dev.lock) { (void)rtp_md_lock(m_lock); }
    ~RtpSesDevLock() { (void)rtp_md_unlock(m_lock); }
    RtpSesDevLock(const RtpSesDevLock&) = delete;
    RtpSesDevLock& operator=(const RtpSesDevLock&) = delete;

private:
    RTP_MD_LOCK m_lock;
};
