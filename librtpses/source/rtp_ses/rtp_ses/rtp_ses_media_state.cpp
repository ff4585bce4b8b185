/*
 * Holds the media state of the two instances in static storage and releases it. Release runs in a
 * fixed order: the player is detached from the device object under the device lock and then
 * closed, the alarm sounds are freed, and the fade slots are cleared.
 */
#include "rtp_ses_media_state_internal.h"

#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_internal.h"

namespace {

RTP_SES_MEDIA_STATE g_media[RTP_SES_INSTANCES];

}  // namespace

RTP_SES_MEDIA_STATE& rtp_ses_media_state(const RTP_SES_OBJ* obj) {
    // Any pointer other than instance 1 selects entry 0.
    return g_media[obj == rtp_ses_instance(1) ? 1 : 0];
}

void rtp_ses_media_release(RTP_SES_OBJ* obj) {
    RTP_SES_MEDIA_STATE& media = rtp_ses_media_state(obj);
    if (obj->audfile_opened != 0) {
        obj->audfile_opened = 0;
        {
            RtpSesDevLock lock(obj);
            // Once this is cleared under the lock, a later render cycle finds no player, so the
            // file can be closed outside the lock.
            obj->dev.audfile = nullptr;
        }
        (void)audfile_close(&media.player);
    }
    if (obj->dev.lock != nullptr) {
        // The render processing reads the sounds under the device lock.
        RtpSesDevLock lock(obj);
        for (RTP_SES_DEV_ALARM& alarm : obj->dev.alarm) {
            delete[] alarm.data;
            // Null pointers make a repeated release harmless, because deleting null does nothing.
            alarm.data = alarm.pos = alarm.end = nullptr;
        }
    }
    for (RTP_SES_FADE_SLOT& slot : media.fade) {
        slot = RTP_SES_FADE_SLOT{};
    }
}
