/*
 * Splits the start of the scratch area into LFO pages for all kernels, and implements the two
 * plain ones: one clears both outputs, the other copies the inputs across unchanged.
 */
#include "sef_mcd.h"

#include <hlib_buf.h>

namespace heff::dmi::up::sef {

McdBase::McdBase(float* scratchArea) : scratch(scratchArea) {
    for (int k = 0; k < SEF_LFO_PAGES; ++k) {
        pages[k] = scratch + SEF_PAGE * k;
    }
}

int McdNoEff::ProcessPage(float** /*in*/, float** out, int frames) {
    hlib_buf_SetRep(0.0f, out[0], frames);
    hlib_buf_SetRep(0.0f, out[1], frames);
    return 0;
}

int McdThru::ProcessPage(float** in, float** out, int frames) {
    hlib_buf_SetRep(in[0], out[0], frames);
    hlib_buf_SetRep(in[1], out[1], frames);
    return 0;
}

}  // namespace heff::dmi::up::sef
