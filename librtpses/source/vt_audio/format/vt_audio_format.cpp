/*
 * Turns a sample type known only at run time into one of the compile-time conversion templates,
 * for PCM going into a block and coming out. Replacing and popping are built on the push and get
 * dispatchers, so a new type needs a case in those two switches only.
 */
#include "vt_audio_format.h"

namespace VTAudio {

bool push_to_internal_data(VTAudioDataEigen& data, const void* buf, size_t ch, size_t sample, IntType type) {
    // The type is settled once per call, so the per-sample loops in the templates carry no type
    // test.
    switch (type) {
        case INT16:
            return push_to_idata<INT16>(data, buf, ch, sample);
        case INT24:
            return push_to_idata<INT24>(data, buf, ch, sample);
        case INT32:
            return push_to_idata<INT32>(data, buf, ch, sample);
        case FLOAT32:
            return push_to_idata<FLOAT32>(data, buf, ch, sample);
        case FLOAT64:
            return push_to_idata<FLOAT64>(data, buf, ch, sample);
        default:
            return false;
    }
}

bool set_to_internal_data(VTAudioDataEigen& data, const void* buf, size_t ch, size_t sample, IntType type) {
    // Push appends at the current frame count, so zeroing it first makes the new frames start at
    // 0.
    data.set_sample(0);
    return push_to_internal_data(data, buf, ch, sample, type);
}

bool get_from_internal_data(const VTAudioDataEigen& data, void* buf, size_t ch, size_t sample, IntType type) {
    switch (type) {
        case INT16:
            return get_from_idata<INT16>(data, buf, ch, sample);
        case INT24:
            return get_from_idata<INT24>(data, buf, ch, sample);
        case INT32:
            return get_from_idata<INT32>(data, buf, ch, sample);
        case FLOAT32:
            return get_from_idata<FLOAT32>(data, buf, ch, sample);
        case FLOAT64:
            return get_from_idata<FLOAT64>(data, buf, ch, sample);
        default:
            return false;
    }
}

bool pop_from_internal_data(VTAudioDataEigen& data, void* buf, size_t ch, size_t sample, IntType type) {
    // Copy before erasing: the erase drops these same front frames.
    const bool ok = get_from_internal_data(data, buf, ch, sample, type);
    // The block's own erase: a node's caller holds its lock already.
    data.VTAudioDataEigen::erase_data(sample);
    data.matrix_changed();
    return ok;
}

}  // namespace VTAudio
