#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_state_internal.h"

#include <rtp_ses_alarm.h>

#include <cstring>
#include <new>

namespace {

struct AlarmPrm {
    uint32_t index;
    const void* data;
    uint32_t size;
    uint8_t volume;
};

/* The render processing plays alarm sounds as 16-bit stereo. */
constexpr uint8_t kAlarmChannels = 2;
constexpr uint8_t kAlarmBits = 16;

bool one_slot(uint32_t index) {
    return index < RTP_SES_DEV_ALARM_NUM;
}

bool slot_or_all(uint32_t index) {
    return one_slot(index) || index == RTP_SES_ALARM_ALL;
}

/* Applies `change` to slot `index` or to all six, under the device lock. */
template <typename F>
void for_slot_or_all(RTP_SES_OBJ* obj, uint32_t index, F change) {
    RtpSesDevLock lock(obj);
    for (uint32_t a = 0; a < RTP_SES_DEV_ALARM_NUM; ++a) {
        if (index == a || index == RTP_SES_ALARM_ALL) {
            change(obj->dev.alarm[a]);
        }
    }
}

/* Swaps the slot's sound for `data` (may be null) and frees the old one; the new sound is not playing. */
void replace_sound(RTP_SES_OBJ* obj, uint32_t index, unsigned char* data, size_t bytes) {
    RTP_SES_DEV_ALARM& alarm = obj->dev.alarm[index];
    unsigned char* old = nullptr;
    {
        RtpSesDevLock lock(obj);
        old = alarm.data;
        alarm.data = data;
        alarm.end = data == nullptr ? nullptr : data + bytes;
        alarm.pos = nullptr;
    }
    delete[] old;
}

uint32_t load_sound(RTP_SES_OBJ* obj, const AlarmPrm& p) {
    const RTP_AUD_FMT& host = obj->dev.host_fmt;
    // A sound must have the host's channels and bits, and the device plays only 16-bit stereo.
    if (host.channels != kAlarmChannels || host.bits != kAlarmBits) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    RTP_SES_ALARM_WAVE wave{};
    if (rtp_ses_alarm_parse_wave(static_cast<const unsigned char*>(p.data), p.size, host.channels, host.bits,
                                 &wave) != RTP_SES_ALARM_OK) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    const auto bytes = static_cast<size_t>(wave.data_bytes);
    auto* copy = new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes];
    if (copy == nullptr) {
        return RTP_SES_ERR_NORESOURCE;
    }
    std::memcpy(copy, static_cast<const unsigned char*>(p.data) + wave.data_offset, bytes);
    replace_sound(obj, p.index, copy, bytes);
    return RTP_SES_OK;
}

}  // namespace

uint32_t rtp_ses_api_set_alarm_sound(RTP_SES_OBJ* obj, void* prm) {
    const AlarmPrm& p = *static_cast<const AlarmPrm*>(prm);
    if (!one_slot(p.index)) {
        return RTP_SES_ERR_BADPARAM;
    }
    if (p.data == nullptr) {
        if (p.size != 0) {
            return RTP_SES_ERR_BADPARAM;
        }
        replace_sound(obj, p.index, nullptr, 0);
        return RTP_SES_OK;
    }
    return load_sound(obj, p);
}

uint32_t rtp_ses_api_set_alarm_sound_volume(RTP_SES_OBJ* obj, void* prm) {
    const AlarmPrm& p = *static_cast<const AlarmPrm*>(prm);
    if (!slot_or_all(p.index)) {
        return RTP_SES_ERR_BADPARAM;
    }
    for_slot_or_all(obj, p.index, [&](RTP_SES_DEV_ALARM& alarm) { alarm.volume = p.volume; });
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_play_alarm_sound(RTP_SES_OBJ* obj, void* prm) {
    const AlarmPrm& p = *static_cast<const AlarmPrm*>(prm);
    if (!one_slot(p.index)) {
        return RTP_SES_ERR_BADPARAM;
    }
    RTP_SES_DEV_ALARM& alarm = obj->dev.alarm[p.index];
    RtpSesDevLock lock(obj);
    if (alarm.data == nullptr) {
        return RTP_SES_ERR_NOT_RUNNING;
    }
    if (alarm.pos == nullptr) {
        alarm.pos = alarm.data;  // a sound that plays goes on undisturbed
    }
    return RTP_SES_OK;
}

uint32_t rtp_ses_api_stop_alarm_sound(RTP_SES_OBJ* obj, void* prm) {
    const AlarmPrm& p = *static_cast<const AlarmPrm*>(prm);
    if (!slot_or_all(p.index)) {
        return RTP_SES_ERR_BADPARAM;
    }
    for_slot_or_all(obj, p.index, [](RTP_SES_DEV_ALARM& alarm) { alarm.pos = nullptr; });
    return RTP_SES_OK;
}

uint32_t rtp_ses_SetAlarmSound(RTP_SES_CTX* handle, uint32_t index, const void* data, uint32_t size) {
    AlarmPrm p{index, data, size, 0};
    return rtp_ses_call(handle, RTP_SES_API_SET_ALARM_SOUND, &p);
}

uint32_t rtp_ses_SetAlarmSoundVolume(RTP_SES_CTX* handle, uint32_t index, uint8_t volume) {
    AlarmPrm p{index, nullptr, 0, volume};
    return rtp_ses_call(handle, RTP_SES_API_SET_ALARM_SOUND_VOLUME, &p);
}

uint32_t rtp_ses_PlayAlarmSound(RTP_SES_CTX* handle, uint32_t index) {
    AlarmPrm p{index, nullptr, 0, 0};
    return rtp_ses_call(handle, RTP_SES_API_PLAY_ALARM_SOUND, &p);
}

uint32_t rtp_ses_StopAlarmSound(RTP_SES_CTX* handle, uint32_t index) {
    AlarmPrm p{index, nullptr, 0, 0};
    return rtp_ses_call(handle, RTP_SES_API_STOP_ALARM_SOUND, &p);
}
