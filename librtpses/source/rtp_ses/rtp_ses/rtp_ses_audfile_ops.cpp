/*
 * Plays one audio file per engine instance into the session's render and capture processing. The
 * public calls pass their arguments through rtp_ses_call to the handlers, which work on the player
 * kept in the instance's media state. Opening readies that player; starting fills its cache and
 * attaches it to the device object through a table of function pointers. While it is attached, a
 * device notification posts an event that refills the cache. Two states steer the handlers:
 * audfile_opened for the file and a non-null dev.audfile for playback.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_internal.h"
#include "rtp_ses_media_state_internal.h"

#include <cstring>

namespace {

// One parameter record serves the open, repeat, info and seek calls; each sets the fields its
// handler reads and leaves the rest null or zero.
struct AudfilePrm {
    const char* path;
    uint8_t flag;
    int64_t position;
    RTP_SES_AUDFILEINFO* info;
};

/* The player's results in the engine's family. */
uint32_t map_audfile_result(int result) {
    // Codes without a case of their own come back as RTP_SES_ERR_NOT_RUNNING, so a new player
    // error needs a case here to be told apart.
    switch (result) {
        case AUDFILE_OK:
            return RTP_SES_OK;
        case AUDFILE_ERR_NOT_OPEN:
            return RTP_SES_ERR_STATE;
        case -7:
            return RTP_SES_ERR_NORESOURCE;
        case AUDFILE_ERR_PARAM:
            return RTP_SES_ERR_BADPARAM;
        case AUDFILE_ERR_UNUSABLE:
            return RTP_SES_ERR_AUDFILE_OPEN;
        default:
            return RTP_SES_ERR_NOT_RUNNING;
    }
}

/* The player as the render and capture processing read it. */
int dev_getpcmdata(void* player, unsigned char* buffer, unsigned int bytes) {
    // The cast relies on start_player putting an AUDFILE_OBJ pointer first in the table; the same
    // holds for the two wrappers below.
    return audfile_getpcmdata(static_cast<AUDFILE_OBJ*>(player), buffer, bytes);
}

int dev_getdelayeddata(void* player, uint32_t peer, unsigned char* buffer, unsigned int bytes) {
    return audfile_getdelayeddata(static_cast<AUDFILE_OBJ*>(player), peer, buffer, bytes);
}

int dev_calcfreesize(void* player, uint32_t* free_bytes) {
    return audfile_calcfreesize(static_cast<AUDFILE_OBJ*>(player), free_bytes);
}

void apply_repeat(RTP_SES_OBJ* obj, AUDFILE_OBJ* player) {
    (void)(obj->audfile_repeat != 0 ? audfile_enablerepeatplay(player) : audfile_disablerepeatplay(player));
}

/* Opens the stored path in the host format and hands the player the members' delays. */
uint32_t open_player(RTP_SES_OBJ* obj) {
    RTP_SES_MEDIA_STATE& media = rtp_ses_media_state(obj);
    AUDFILE_OBJ* player = &media.player;
    player->rate = obj->dev.host_fmt.rate;
    player->channels = obj->dev.host_fmt.channels;
    player->bits = obj->dev.host_fmt.bits;
    const int opened = audfile_open(player, media.path);
    if (opened != AUDFILE_OK) {
        // A failed open leaves audfile_opened at 0, so start, seek and close go on answering
        // RTP_SES_ERR_STATE.
        return map_audfile_result(opened);
    }
    apply_repeat(obj, player);
    // rtp_ses_audfile_set_member_delay refuses delays while no file is open, so each slot's
    // current total_delay is handed over here.
    for (uint32_t k = 0; k < RTP_SES_REMOTE_SLOTS; ++k) {
        (void)audfile_setauddelay(player, k, obj->remote[k].total_delay);
    }
    obj->audfile_opened = 1;
    return RTP_SES_OK;
}

/* Detaches the player from the processing; no reader runs once the device lock was taken. */
void stop_player(RTP_SES_OBJ* obj) {
    RtpSesDevLock lock(obj);
    obj->dev.audfile = nullptr;
}

/* Fills the cache once and hands the player to the processing, which plays it from the next cycle. */
uint32_t start_player(RTP_SES_OBJ* obj) {
    RTP_SES_MEDIA_STATE& media = rtp_ses_media_state(obj);
    unsigned int free_bytes = 0;
    if (audfile_calcfreesize(&media.player, &free_bytes) != AUDFILE_OK) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    const int filled = audfile_fillpcmdata(&media.player, free_bytes);
    // A track that ends within this first fill gives AUDFILE_ERR_END, which is accepted: playback
    // still starts with what was cached.
    if (filled != AUDFILE_OK && filled != AUDFILE_ERR_END) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    // The table is rewritten outside the lock, so the player must be detached by now: the start
    // handler refuses a playing file, while reset and seek call stop_player first.
    media.dev_player = RTP_SES_DEV_PLAYER{&media.player,
                                          media.player.rate,
                                          static_cast<uint8_t>(media.player.channels),
                                          static_cast<uint8_t>(media.player.bits),
                                          dev_getpcmdata,
                                          dev_getdelayeddata,
                                          dev_calcfreesize};
    // A flag left set from an earlier playback would make rtp_ses_audfile_notify_refill drop new
    // requests, and the cache would run dry.
    media.refill_pending.store(false);
    // A track at a new rate may grow every block of the graph and needs converters: they are made
    // before the lock.
    RTP_SES_DEV_CHANGE_PLAN plan;
    rtp_ses_dev_plan_change(&obj->dev, plan, RTP_SES_DEV_COMING_FORMATS{&media.dev_player, nullptr});
    RtpSesDevLock lock(obj);
    // Set ahead of the player and under the same lock, so an attached player can already ask for
    // data.
    obj->dev.notify_refill = rtp_ses_audfile_notify_refill;
    obj->dev.audfile = &media.dev_player;
    // The track's converters are put in place here, not built on the cycle.
    plan.adopt([obj] { rtp_ses_dev_apply_formats(&obj->dev); });
    return RTP_SES_OK;
}

void refill_audfile(RTP_SES_OBJ*& obj) {
    RTP_SES_MEDIA_STATE& media = rtp_ses_media_state(obj);
    // Cleared first: a request made while this refill runs is posted and served next.
    media.refill_pending.store(false);
    // The event may be served after the file was closed or the instance lost its context, so both
    // are tested again before the player is touched.
    if (obj->ctx.load() == nullptr || obj->audfile_opened == 0) {
        return;
    }
    unsigned int free_bytes = 0;
    if (audfile_calcfreesize(&media.player, &free_bytes) == AUDFILE_OK) {
        (void)audfile_fillpcmdata(&media.player, free_bytes);
    }
}

}  // namespace

bool rtp_ses_audfile_is_open(const RTP_SES_OBJ* obj) {
    return obj->audfile_opened != 0;
}

// There is no separate playing flag: start_player sets this pointer and stop_player clears it, so
// a file can be open without playing.
bool rtp_ses_audfile_is_playing(const RTP_SES_OBJ* obj) {
    return obj->dev.audfile != nullptr;
}

// Returns the player's codes, not the engine's.
int rtp_ses_audfile_set_member_delay(RTP_SES_OBJ* obj, uint32_t slot, uint32_t delay_ms) {
    if (obj->audfile_opened == 0) {
        return AUDFILE_ERR_NOT_OPEN;
    }
    return audfile_setauddelay(&rtp_ses_media_state(obj).player, slot, delay_ms);
}

// Reached through dev.notify_refill. It reads no file data itself, but finds the instance that
// owns the device and posts refill_audfile to it.
void rtp_ses_audfile_notify_refill(RTP_SES_DEV_OBJ* dev) {
    if (dev == nullptr || (dev->dev_id_base & 0xFF) >= RTP_SES_REMOTE_SLOTS) {
        return;
    }
    // The bits above the low byte are the instance index: 0x0200 is 512, which gives low byte 0
    // and index 2.
    const uint32_t index = dev->dev_id_base / 256;
    if (index >= RTP_SES_INSTANCES) {
        return;
    }
    RTP_SES_OBJ* obj = rtp_ses_instance(index);
    // A valid index is not enough: the device must be the very one embedded in that instance, or
    // the event would refill another instance's player.
    if (&obj->dev != dev || obj->ctx.load() == nullptr) {
        return;
    }
    RTP_SES_MEDIA_STATE& media = rtp_ses_media_state(obj);
    // One outstanding request is enough: the refill fills all the free space there is by then.
    if (media.refill_pending.exchange(true)) {
        return;
    }
    // After a failed post no refill will run to clear the flag, so it is cleared here; otherwise
    // later requests would be dropped.
    if (!rtp_ses_post_event<RTP_SES_POOL_RENDER, &refill_audfile>(obj)) {
        media.refill_pending.store(false);
    }
}

uint32_t rtp_ses_api_open_audio_file(RTP_SES_OBJ* obj, void* prm) {
    const AudfilePrm& p = *static_cast<const AudfilePrm*>(prm);
    if (obj->audfile_opened != 0) {
        return RTP_SES_ERR_STATE;
    }
    // The scan stops at the limit, and the terminator has to fit as well: with a limit of 8, seven
    // characters pass and eight are refused.
    if (p.path == nullptr || ::strnlen(p.path, RTP_SES_AUDFILE_PATH_BYTES) >= RTP_SES_AUDFILE_PATH_BYTES) {
        return RTP_SES_ERR_BADPARAM;
    }
    RTP_SES_MEDIA_STATE& media = rtp_ses_media_state(obj);
    // The path is copied because a later reset opens it again, when the caller's string may be
    // gone.
    std::memset(media.path, 0, sizeof(media.path));
    std::strcpy(media.path, p.path);
    obj->audfile_repeat = p.flag != 0 ? 1 : 0;
    return open_player(obj);
}

uint32_t rtp_ses_api_close_audio_file(RTP_SES_OBJ* obj, void*) {
    if (obj->audfile_opened == 0) {
        return RTP_SES_ERR_STATE;
    }
    obj->audfile_opened = 0;
    // The reader has to be detached before audfile_close, or the processing could read from a
    // player that is being closed.
    stop_player(obj);
    (void)audfile_close(&rtp_ses_media_state(obj).player);
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_start_audio_file(RTP_SES_OBJ* obj, void*) {
    if (obj->audfile_opened == 0 || rtp_ses_audfile_is_playing(obj)) {
        return RTP_SES_ERR_STATE;
    }
    return start_player(obj);
}

uint32_t rtp_ses_api_stop_audio_file(RTP_SES_OBJ* obj, void*) {
    if (!rtp_ses_audfile_is_playing(obj)) {
        return RTP_SES_ERR_STATE;
    }
    // The file stays open and the player is not moved, so a later start goes on from where the
    // player stands.
    stop_player(obj);
    return RTP_SES_OK;
}

// Closes and reopens the stored path, which also takes in the current host format, repeat choice
// and member delays. Playback is started again only if it was running before.
uint32_t rtp_ses_api_reset_audio_file(RTP_SES_OBJ* obj, void*) {
    if (obj->audfile_opened == 0) {
        return RTP_SES_ERR_STATE;
    }
    const bool was_playing = rtp_ses_audfile_is_playing(obj);
    stop_player(obj);
    (void)audfile_close(&rtp_ses_media_state(obj).player);
    obj->audfile_opened = 0;
    if (open_player(obj) != RTP_SES_OK) {
        return RTP_SES_ERR_NOT_RUNNING;  // the file stays closed: nothing claims it is open
    }
    if (was_playing && start_player(obj) != RTP_SES_OK) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_repeat_audio_file(RTP_SES_OBJ* obj, void* prm) {
    const AudfilePrm& p = *static_cast<const AudfilePrm*>(prm);
    // The choice is stored even with no file open, but the next open replaces it with its own
    // flag; a reset keeps it.
    obj->audfile_repeat = p.flag != 0 ? 1 : 0;
    if (obj->audfile_opened != 0) {
        apply_repeat(obj, &rtp_ses_media_state(obj).player);
    }
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_get_audio_file_info(RTP_SES_OBJ* obj, void* prm) {
    RTP_SES_AUDFILEINFO* info = static_cast<const AudfilePrm*>(prm)->info;
    if (info == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    *info = RTP_SES_AUDFILEINFO{};
    // Having no open file is not an error here: the caller gets a zeroed record with RTP_SES_OK.
    if (obj->audfile_opened == 0) {
        return RTP_SES_OK;
    }
    AUDFILE_OBJ* player = &rtp_ses_media_state(obj).player;
    info->open = 1;
    info->at_end = player->at_end != 0 ? 1 : 0;
    // A query that fails leaves its field at 0 and does not fail the call.
    int64_t value = 0;
    if (audfile_getfilelength(player, &value) == AUDFILE_OK) {
        info->length = value;
    }
    value = 0;
    if (audfile_getposition(player, &value) == AUDFILE_OK) {
        info->position = value;
    }
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_seek_audio_file(RTP_SES_OBJ* obj, void* prm) {
    const AudfilePrm& p = *static_cast<const AudfilePrm*>(prm);
    if (obj->audfile_opened == 0) {
        return RTP_SES_ERR_STATE;
    }
    AUDFILE_OBJ* player = &rtp_ses_media_state(obj).player;
    if (!rtp_ses_audfile_is_playing(obj)) {
        return map_audfile_result(audfile_seek(player, p.position));
    }
    // The player may only move while no reader is attached.
    stop_player(obj);
    // The restart is attempted whatever the seek returned, so a refused position need not end
    // playback. The caller gets the seek's result, and start_player fills the cache from the new
    // position.
    const int sought = audfile_seek(player, p.position);
    (void)start_player(obj);
    return map_audfile_result(sought);
}

uint32_t rtp_ses_OpenAudioFile(RTP_SES_CTX* handle, const char* path, uint8_t repeat) {
    AudfilePrm p{path, repeat, 0, nullptr};
    return rtp_ses_call(handle, RTP_SES_API_OPEN_AUDIO_FILE, &p);
}

uint32_t rtp_ses_CloseAudioFile(RTP_SES_CTX* handle) {
    return rtp_ses_call(handle, RTP_SES_API_CLOSE_AUDIO_FILE, nullptr);
}

uint32_t rtp_ses_StartAudioFile(RTP_SES_CTX* handle) {
    return rtp_ses_call(handle, RTP_SES_API_START_AUDIO_FILE, nullptr);
}

uint32_t rtp_ses_StopAudioFile(RTP_SES_CTX* handle) {
    return rtp_ses_call(handle, RTP_SES_API_STOP_AUDIO_FILE, nullptr);
}

uint32_t rtp_ses_ResetAudioFile(RTP_SES_CTX* handle) {
    return rtp_ses_call(handle, RTP_SES_API_RESET_AUDIO_FILE, nullptr);
}

uint32_t rtp_ses_RepeatAudioFile(RTP_SES_CTX* handle, uint8_t on) {
    AudfilePrm p{nullptr, on, 0, nullptr};
    return rtp_ses_call(handle, RTP_SES_API_REPEAT_AUDIO_FILE, &p);
}

// The handler clears the record before filling it, so the caller need not initialise it.
uint32_t rtp_ses_GetAudioFileInfo(RTP_SES_CTX* handle, RTP_SES_AUDFILEINFO* info) {
    AudfilePrm p{nullptr, 0, 0, info};
    return rtp_ses_call(handle, RTP_SES_API_GET_AUDIO_FILE_INFO, &p);
}

// The position reaches audfile_seek unchanged; a refusal there comes back through
// map_audfile_result.
uint32_t rtp_ses_SeekAudioFile(RTP_SES_CTX* handle, int64_t position) {
    AudfilePrm p{nullptr, 0, position, nullptr};
    return rtp_ses_call(handle, RTP_SES_API_SEEK_AUDIO_FILE, &p);
}
