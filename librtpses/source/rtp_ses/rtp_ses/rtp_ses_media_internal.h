#pragma once
/*
 * What the rest of the engine uses of the media side: the backing-track player's per-member delay and
 * state, the posters of subsystem 2, and the release of an instance's media. Engine thread unless said
 * otherwise.
 */

#include "rtp_ses_obj_internal.h"

#include <rtp_ses_dev.h>
#include <rtp_ses_recorder.h>

#include <cstdint>

/** True while a backing-track file is open (audfile_opened). */
bool rtp_ses_audfile_is_open(const RTP_SES_OBJ* obj);

/** True while the backing track plays (the device object holds the player). */
bool rtp_ses_audfile_is_playing(const RTP_SES_OBJ* obj);

/** Gives the player the backing-track delay (ms) of member slot `slot` (0..10); does nothing while no
 *  file is open. Returns the player's result (0, -6 bad slot, -8 not open). */
int rtp_ses_audfile_set_member_delay(RTP_SES_OBJ* obj, uint32_t slot, uint32_t delay_ms);

/** Asks the engine thread to refill the player of `dev`'s instance. Audio I/O thread (the render
 *  processing, under the device lock): only posts, and at most one request per instance is outstanding. */
void rtp_ses_audfile_notify_refill(RTP_SES_DEV_OBJ* dev);

/** The recorder's error callback (user = the instance): posts the error to the engine thread, which
 *  reports it through notify_recordingerror. Recorder's writer thread; never waits. */
void callback_rec_error(void* user, const RTPSESREC_ERROR_INFO* info);

/** Instance release: stops and closes the backing track, frees every alarm sound under the device lock and
 *  clears the fade slots. Call before the device lock is deleted. */
void rtp_ses_media_release(RTP_SES_OBJ* obj);
