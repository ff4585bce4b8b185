#pragma once

#include "u5m_lists.h"

#include <up_record.h>

#include <array>
#include <cstdint>

/*
 * The vintage distortion family's parameter side (`u5m_VdstList`, over the kernel McdU5mVdst): the
 * inputs summed, device pre-filters, a drive stage with the device's even-harmonic generator and a cubic
 * clipper, speaker, presence and device post-filters, mixed with the dry signal; local types 2 to 5 add
 * a damped feedback delay with two output taps, its times in 0.1 ms (2, 3) or from the tempo (4, 5).
 */

/** Level factors of drive 0 to 6 on device 0 (4096 above). */
extern const int16_t DriveTableTransister[7];
/** {clip output word, level factor} of drive 0 to 4 on devices 2 and 3 ({16384, 4096} above). */
extern const int16_t DriveTableDistortion[5][2];

/** One up_SetIIR section: shape, frequency code, gain code, Q code. */
struct VdstSection {
    uint8_t shape;
    uint8_t freq;
    uint8_t gain;
    uint8_t q;
};
/** Per device: the first-order high-pass's frequency code, then the second- and first-order sections. */
struct VdstPreFilter {
    uint8_t highPass;
    VdstSection second;
    VdstSection first;
};
extern const VdstPreFilter vdist_pre_filter[5];
/** Per device: the post-filters, first, second and third. */
extern const VdstSection vdist_device_filter[5][3];
/** Per speaker: its second-order, first-order and last sections. */
extern const VdstSection vdist_speaker_filter[6][3];
/** Per speaker and presence 0 to 20: a presence section's words. */
template <size_t N>
using VdstPresenceRows = std::array<std::array<std::array<int16_t, N>, 21>, 6>;
/** The presence low-pass's words for {37, 33, 35, 34, 36}. */
extern const VdstPresenceRows<5> vdist_presence_lpf;
/** The presence high shelf's words for {50, 49, 51}. */
extern const VdstPresenceRows<3> vdist_presence_highshlf;

void u5m_VdstGetConstPrm(UP_CBlock_s* block, UP_ConstPrm* out);
void u5m_VdstPrmInfo(UP_CBlock_s* block, int which, UP_PrmInfo_s* out);
uint16_t u5m_VdstVarPrmInfo(UP_CBlock_s* block, int what, int index);
uint16_t u5m_VdstTypInfo(UP_CBlock_s* block, int what);
void u5m_Vdst(UP_CBlock_s* block, int mode, int index);
void u5m_VlDst(UP_CBlock_s* block, int mode, int index);
void u5m_VlDstDly(UP_CBlock_s* block, int mode, int index);
void u5m_VlDstTDly(UP_CBlock_s* block, int mode, int index);
/** The device's harmonic generator, pre- and post-filters, then the drive words and the open gates. */
void u5m_VdstDeviceType(UP_CBlock_s* block);
/** The speaker's sections and its presence rows, then the open gates. */
void u5m_VdstSpeakerType(UP_CBlock_s* block);
/** Opens the input and wet gates. */
void u5m_VdstMuteOff(UP_CBlock_s* block);
/** The tempo delay's taps from the tempo and the note, then the open gates; also the timer's callback. */
void u5m_SetVdstTempoDelay(UP_CBlock_s* block);

extern const uint16_t u5m_VdstInputSteps[8];
