/*
 * Supplies the result-code lookups and the base behaviour of an effect core: version words are
 * copied out, while reset and float parameters are refused unless a model overrides them.
 */
#include "heff_core.h"

#include <rtp_result_lookup.h>

RTP_RESULT_DEFINE_NAME_LOOKUP(HEFF_RESULT_TABLE, heff_ResultName, uint32_t, "HEFF_RESULT_UNKNOWN")

RTP_RESULT_DEFINE_TEXT_LOOKUP(HEFF_RESULT_TABLE, heff_ResultText, uint32_t, "unknown result")

namespace heff::dmi {

uint32_t CCore::GetVersion(uint32_t* major, uint32_t* minor, uint32_t* revision, uint32_t* build) {
    // The four pointers are checked before the first write, so a refused call leaves the caller's
    // words untouched.
    if (major == nullptr || minor == nullptr || revision == nullptr || build == nullptr) {
        return HEFF_RESULT_BAD_ARGUMENT;
    }
    *major = version[0];
    *minor = version[1];
    *revision = version[2];
    *build = version[3];
    return HEFF_RESULT_OK;
}

uint32_t CCore::Reset() {
    return HEFF_RESULT_NOT_SUPPORTED;
}

uint32_t CCore::SetParameter(int /*id*/, int /*index*/, float /*value*/) {
    return HEFF_RESULT_NOT_SUPPORTED;
}

uint32_t CCore::GetParameter(int /*id*/, int /*index*/, float* /*value*/) {
    return HEFF_RESULT_NOT_SUPPORTED;
}

}  // namespace heff::dmi
