/*
 * Sets volumes, pan positions, fades and effect parameters of an instance and reads its peak
 * levels. Each public function passes its arguments through rtp_ses_call with a call id, packed in
 * a struct on its own stack where there are several, and the matching rtp_ses_api_ handler casts
 * the untyped pointer back. The handlers check the arguments first. Volumes, pan and reverb are
 * then written to the device object under the device lock, while an accepted fade is recorded in
 * the instance's media state. A member is addressed by its slot index, which the remote table and
 * the per-member device arrays share.
 */
#include "rtp_ses_engine_internal.h"
#include "rtp_ses_media_state_internal.h"
#include "rtp_ses_room_internal.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Shared by the volume and pan calls, so `type` is a plain integer that holds either enumeration.
// `member` points at the caller's id and is valid only while the public call runs.
struct LevelPrm {
    uint32_t type;
    uint8_t value;
    const rtp_ses::MemberID* member;
};

// Both output pointers belong to the caller. `levels` needs room for one value when one channel is
// wanted and for two otherwise.
struct PeakPrm {
    RTP_SES_VOL_TYPE type;
    uint16_t* levels;
    uint32_t channels_wanted;
    uint32_t* channels_out;
    const rtp_ses::MemberID* member;
};

struct EffectPrm {
    RTP_SES_EFFECT_TARGET target;
    const RTP_SES_EFFECT_PARAM* param;
};

constexpr uint32_t kFadeKinds = 4;

/* The slot index of the member, or -1 when no slot holds it. */
int32_t member_slot(RTP_SES_OBJ* obj, const rtp_ses::MemberID* member) {
    // The lookup takes a non-const reference and overwrites it with the stored id on a match, so
    // it gets a copy and the caller's id stays as it was.
    rtp_ses::MemberID id = *member;
    const RTP_SES_REMOTE_INFO* remote = find_remoteinfo_from_memberid(obj, id);
    // The distance from the start of the table is the index: a pointer to obj->remote[3] gives 3.
    return remote == nullptr ? -1 : static_cast<int32_t>(remote - obj->remote.data());
}

// Gives the address of a single-valued volume. Member volumes are an array and need a slot, so
// that type falls to null here and the caller fills in the address itself.
uint8_t* volume_field(RTP_SES_DEV_OBJ& dev, uint32_t type) {
    switch (type) {
        case RTP_SES_DEV_VOL_CAPTURE:
            return &dev.vol_capture;
        case RTP_SES_DEV_VOL_PLAYER:
            return &dev.vol_player;
        case RTP_SES_DEV_VOL_MONITOR:
            return &dev.vol_monitor;
        case RTP_SES_DEV_VOL_MASTER:
            return &dev.vol_master;
        default:
            return nullptr;
    }
}

/* A channel's level: the larger magnitude of the extremes, 0 when no sample came since the last read. */
uint16_t level_of(int16_t minimum, int16_t maximum) {
    // Extremes that are still crossed mark a channel that received nothing, which is why this test
    // must come before the magnitudes are taken.
    if (minimum > maximum) {
        return 0;
    }
    // The magnitudes are computed as int because 32768 does not fit in int16_t. Extremes of -32768
    // and 100 give 32768, which is then limited to 32767.
    const int larger = std::max(std::abs(int{minimum}), std::abs(int{maximum}));
    return static_cast<uint16_t>(std::min(larger, 32767));
}

/* Which fade kinds a slot in `state` accepts: from silence only fades in, from nothing only fades out. */
bool fade_accepted(uint32_t state, uint32_t kind) {
    // State 0 accepts kinds 0, 2 and 3, and state 3 accepts 0, 1 and 3. A slot in state 1 or 2
    // refuses every kind, including 0.
    switch (state) {
        case 0:
            return kind != 1;
        case 3:
            return kind != 2;
        default:
            return false;
    }
}

}  // namespace

// Resolves the address of the volume first and takes the device lock just for the store, so the
// member lookup does not hold up the audio cycle.
uint32_t rtp_ses_api_set_vol(RTP_SES_OBJ* obj, void* prm) {
    const LevelPrm& p = *static_cast<const LevelPrm*>(prm);
    RTP_SES_DEV_OBJ& dev = obj->dev;
    // Reverb is handled ahead of the range check below, which would refuse values above
    // RTP_SES_DEV_LEVEL_MAX.
    if (p.type == RTP_SES_DEV_VOL_REVERB) {
        // Any byte is kept; the reverb itself counts values above 127 as 127.
        RtpSesDevLock lock(obj);
        dev.reverb_amount = p.value;
        return RTP_SES_OK;
    }
    if (p.type > RTP_SES_DEV_VOL_MASTER || p.value > RTP_SES_DEV_LEVEL_MAX) {
        return RTP_SES_ERR_BADPARAM;
    }
    uint8_t* field = volume_field(dev, p.type);
    if (p.type == RTP_SES_DEV_VOL_MEMBER) {
        const int32_t slot = member_slot(obj, p.member);
        if (slot < 0) {
            return RTP_SES_ERR_NOT_RUNNING;
        }
        // Replaces the null that volume_field returned for the member type; the slot is known to
        // be non-negative here.
        field = &dev.vol_member[slot];
    }
    RtpSesDevLock lock(obj);
    *field = p.value;
    return RTP_SES_OK;
}

// Works like the volume call but has two targets, one member or the own signal, and stores the
// value without a range check.
uint32_t rtp_ses_api_set_panpot(RTP_SES_OBJ* obj, void* prm) {
    const LevelPrm& p = *static_cast<const LevelPrm*>(prm);
    uint8_t* field = nullptr;
    if (p.type == RTP_SES_PAN_MEMBER) {
        const int32_t slot = member_slot(obj, p.member);
        if (slot < 0) {
            return RTP_SES_ERR_NOT_RUNNING;
        }
        field = &obj->dev.pan_member[slot];
    } else if (p.type == RTP_SES_PAN_OWN) {
        field = &obj->dev.pan_own;
    } else {
        return RTP_SES_ERR_BADPARAM;
    }
    RtpSesDevLock lock(obj);
    *field = p.value;
    return RTP_SES_OK;
}

// Reads one or two channel levels. Bad arguments and an unknown member are turned away before the
// peak is taken from the device object.
uint32_t rtp_ses_api_get_peak(RTP_SES_OBJ* obj, void* prm) {
    const PeakPrm& p = *static_cast<const PeakPrm*>(prm);
    if (p.channels_wanted == 0 || p.levels == nullptr || p.channels_out == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    // A request for 1 gives one channel and any larger request gives two, so asking for 6 fills
    // two entries. The count is written before the lookup and is therefore set even if the call
    // fails later.
    const uint32_t channels = p.channels_wanted == 1 ? 1 : 2;
    *p.channels_out = channels;
    uint32_t slot = 0;
    if (p.type == RTP_SES_DEV_VOL_MEMBER) {
        const int32_t found = member_slot(obj, p.member);
        if (found < 0) {
            return RTP_SES_ERR_NOT_RUNNING;
        }
        slot = static_cast<uint32_t>(found);
    }
    RTP_SES_DEV_PEAK peak{};
    // Reverb has no peak to read and is refused before the device object is asked. For types other
    // than a member, the slot passed on is 0.
    if (p.type == RTP_SES_DEV_VOL_REVERB || rtp_ses_dev_take_peak(&obj->dev, p.type, slot, &peak) != 0) {
        return RTP_SES_ERR_BADPARAM;
    }
    for (uint32_t c = 0; c < channels; ++c) {
        p.levels[c] = level_of(peak.min[c], peak.max[c]);
    }
    return RTP_SES_OK;
}

// Records a fade request for one target. The request replaces the slot as a whole, and only if the
// slot's present state accepts the new kind.
uint32_t rtp_ses_api_start_fade(RTP_SES_OBJ* obj, void* prm) {
    const auto* f = static_cast<const RTP_SES_FADEINFO*>(prm);
    if (f == nullptr || f->target >= RTP_SES_FADE_TARGETS || f->kind >= kFadeKinds) {
        return RTP_SES_ERR_BADPARAM;
    }
    // Only kinds 1 and 2 run over time and need a non-zero duration. For kinds 0 and 3 the
    // duration and parameters are ignored.
    const bool fades = f->kind == 1 || f->kind == 2;
    if (fades && f->duration_ms == 0) {
        return RTP_SES_ERR_BADPARAM;
    }
    RTP_SES_FADE_SLOT& slot = rtp_ses_media_state(obj).fade[f->target];
    RtpSesDevLock lock(obj);
    // The state is tested and replaced under one hold of the lock, so it cannot change in between
    // for anyone else who takes that lock.
    if (!fade_accepted(slot.state, f->kind)) {
        return RTP_SES_ERR_STATE;
    }
    // Clearing the slot first leaves the times and parameters at zero for kinds 0 and 3, with
    // nothing left over from an earlier fade.
    slot = RTP_SES_FADE_SLOT{};
    slot.state = f->kind;
    if (fades) {
        // The remaining time starts at the full length: a 500 ms fade begins with both fields at
        // 500.
        slot.remaining_ms = slot.duration_ms = f->duration_ms;
        for (size_t i = 0; i < 4; ++i) {
            slot.param[i] = f->param[i];
        }
    }
    return RTP_SES_OK;
}

// Checks the target and the parameter pointer, then leaves the update to the device object.
uint32_t rtp_ses_api_set_effect_param(RTP_SES_OBJ* obj, void* prm) {
    const EffectPrm& p = *static_cast<const EffectPrm*>(prm);
    if (p.target > RTP_SES_DEV_EFFECT_CAPTURE_LIMITER || p.param == nullptr) {
        return RTP_SES_ERR_BADPARAM;
    }
    rtp_ses_dev_update_effect_params(&obj->dev, p.target, p.param);
    return RTP_SES_OK;
}

uint32_t rtp_ses_SetVol(RTP_SES_CTX* handle, RTP_SES_VOL_TYPE type, uint8_t value,
                        const rtp_ses::MemberID& member) {
    LevelPrm p{type, value, &member};
    return rtp_ses_call(handle, RTP_SES_API_SET_VOL, &p);
}

uint32_t rtp_ses_SetPanpot(RTP_SES_CTX* handle, RTP_SES_PAN_TYPE type, uint8_t value,
                           const rtp_ses::MemberID& member) {
    LevelPrm p{type, value, &member};
    return rtp_ses_call(handle, RTP_SES_API_SET_PANPOT, &p);
}

uint32_t rtp_ses_GetPeak(RTP_SES_CTX* handle, RTP_SES_VOL_TYPE type, uint16_t* levels,
                         uint32_t channels_wanted, uint32_t* channels_out, const rtp_ses::MemberID& member) {
    PeakPrm p{type, levels, channels_wanted, channels_out, &member};
    return rtp_ses_call(handle, RTP_SES_API_GET_PEAK, &p);
}

// The cast only fits the untyped argument of rtp_ses_call; the handler reads the structure as
// const.
uint32_t rtp_ses_StartFade(RTP_SES_CTX* handle, const RTP_SES_FADEINFO* fade) {
    return rtp_ses_call(handle, RTP_SES_API_START_FADE, const_cast<RTP_SES_FADEINFO*>(fade));
}

uint32_t rtp_ses_SetEffectParam(RTP_SES_CTX* handle, RTP_SES_EFFECT_TARGET target,
                                const RTP_SES_EFFECT_PARAM* param) {
    EffectPrm p{target, param};
    return rtp_ses_call(handle, RTP_SES_API_SET_EFFECT_PARAM, &p);
}
