#pragma once

#include <up_record.h>

#include <cstdint>

/*
 * PrmInfo and VarPrmInfo of a family with one parameter layout: 16 user ids with their {min, max}
 * limits, and hidden gain trims (52 to 76, 64 = 0 dB) at the first `hiddenCount` hidden indices.
 */
struct U5mFixedLayout {
    const uint16_t* userIds;
    const uint16_t (*userLimits)[2];
    const uint16_t* hiddenIds;
    uint16_t hiddenCount;

    /** which 0: the 16 user ids; 1: the hidden ids; else a null list. */
    void PrmInfo(int which, UP_PrmInfo_s* out) const {
        out->count = which == 0 ? uint16_t{16} : which == 1 ? hiddenCount : uint16_t{0};
        out->ids = which == 0 ? userIds : which == 1 ? hiddenIds : nullptr;
    }

    uint16_t VarPrmInfo(int what, int index) const {
        if (index < 0) {
            return 0;
        }
        switch (what) {
            case UP_PRM_USER_MAX:
            case UP_PRM_USER_MIN:
                return index < 16 ? userLimits[index][what == UP_PRM_USER_MAX ? 1 : 0] : uint16_t{0};
            case UP_PRM_HIDDEN_MAX:
                return index < hiddenCount ? uint16_t{76} : uint16_t{0};
            case UP_PRM_HIDDEN_MIN:
                return index < hiddenCount ? uint16_t{52} : uint16_t{0};
            default:
                return 0;
        }
    }
};
