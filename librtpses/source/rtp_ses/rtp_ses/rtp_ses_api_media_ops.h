#pragma once
/* API table rows of the media and device operations: volumes, meters, alarm sounds, limiters, reverb,
 * backing track, recorder, the driver's set-up and per-member stream figures: X(id, handler, restricted). */

#define RTP_SES_API_MEDIA_OPS(X)                                                     \
    X(RTP_SES_API_SET_VOL, rtp_ses_api_set_vol, false)                               \
    X(RTP_SES_API_SET_PANPOT, rtp_ses_api_set_panpot, false)                         \
    X(RTP_SES_API_GET_PEAK, rtp_ses_api_get_peak, true)                              \
    X(RTP_SES_API_START_FADE, rtp_ses_api_start_fade, false)                         \
    X(RTP_SES_API_OPEN_AUDIO_FILE, rtp_ses_api_open_audio_file, false)               \
    X(RTP_SES_API_CLOSE_AUDIO_FILE, rtp_ses_api_close_audio_file, false)             \
    X(RTP_SES_API_START_AUDIO_FILE, rtp_ses_api_start_audio_file, false)             \
    X(RTP_SES_API_STOP_AUDIO_FILE, rtp_ses_api_stop_audio_file, false)               \
    X(RTP_SES_API_RESET_AUDIO_FILE, rtp_ses_api_reset_audio_file, false)             \
    X(RTP_SES_API_REPEAT_AUDIO_FILE, rtp_ses_api_repeat_audio_file, false)           \
    X(RTP_SES_API_GET_AUDIO_FILE_INFO, rtp_ses_api_get_audio_file_info, true)        \
    X(RTP_SES_API_SEEK_AUDIO_FILE, rtp_ses_api_seek_audio_file, false)               \
    X(RTP_SES_API_OPEN_REC_FILE, rtp_ses_api_open_rec_file, false)                   \
    X(RTP_SES_API_REC_CONTROL, rtp_ses_api_rec_control, false)                       \
    X(RTP_SES_API_SET_ALARM_SOUND, rtp_ses_api_set_alarm_sound, false)               \
    X(RTP_SES_API_SET_ALARM_SOUND_VOLUME, rtp_ses_api_set_alarm_sound_volume, false) \
    X(RTP_SES_API_PLAY_ALARM_SOUND, rtp_ses_api_play_alarm_sound, false)             \
    X(RTP_SES_API_STOP_ALARM_SOUND, rtp_ses_api_stop_alarm_sound, false)             \
    X(RTP_SES_API_SET_EFFECT_PARAM, rtp_ses_api_set_effect_param, false)             \
    X(RTP_SES_API_SET_DELAY_FUNCS, rtp_ses_api_set_delay_funcs, false)               \
    X(RTP_SES_API_SET_HOST_FORMAT, rtp_ses_api_set_host_format, false)               \
    X(RTP_SES_API_PREPARE_START, rtp_ses_api_prepare_start, false)                   \
    X(RTP_SES_API_GET_LOSS_RATE, rtp_ses_api_get_loss_rate, true)                    \
    X(RTP_SES_API_GET_COMP_RATE, rtp_ses_api_get_comp_rate, false)                   \
    X(RTP_SES_API_GET_AUDIO_FORMAT, rtp_ses_api_get_audio_format, false)             \
    X(RTP_SES_API_GET_CONCEAL_COUNT, rtp_ses_api_get_conceal_count, true)            \
    X(RTP_SES_API_GET_OVERFLOW_COUNT, rtp_ses_api_get_overflow_count, true)
