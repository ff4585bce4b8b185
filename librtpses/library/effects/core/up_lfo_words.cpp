/*
 * Packs LFO parameters into the two register words that the LFO later decodes, either by field
 * number or by a bit-field descriptor. Each write replaces only its own bits. The remaining
 * functions scale 7-bit parameters to 16-bit register values.
 */
#include "up_lfo_words.h"

#include <algorithm>

// From entry 4 on the codes must be 64 or more: only there does adding 64 double the speed, as
// up_SetLfo relies on.
const uint16_t up_tLfo[128] = {
    0,   16,  32,  48,  64,  80,  96,  112, 128, 136, 144, 152, 160, 168, 176, 184, 192, 196, 200,
    204, 208, 212, 216, 220, 224, 228, 232, 236, 240, 244, 248, 252, 256, 258, 260, 262, 264, 266,
    268, 270, 272, 274, 276, 278, 280, 282, 284, 286, 288, 290, 292, 294, 296, 298, 300, 302, 304,
    306, 308, 310, 312, 314, 316, 318, 320, 322, 324, 326, 328, 330, 332, 334, 336, 338, 340, 342,
    344, 348, 352, 356, 360, 364, 368, 372, 376, 380, 384, 386, 388, 392, 396, 400, 404, 408, 412,
    416, 420, 424, 428, 432, 436, 440, 448, 452, 456, 460, 464, 468, 472, 476, 480, 484, 488, 492,
    500, 508, 514, 518, 522, 526, 530, 534, 538, 542, 546, 550, 558, 566,
};

// Entries must stay within 0 to 15, because they are shifted into a four-bit field unmasked.
const uint8_t up_tPha[128] = {
    0,  0,  0,  0,  8,  8,  8,  8,  8,  9,  9,  9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 10, 11, 11, 11, 11,
    11, 11, 11, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 15,
    15, 15, 15, 15, 15, 15, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1,  2,
    2,  2,  2,  2,  3,  3,  3,  3,  3,  3,  3,  3,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,
    5,  5,  5,  6,  6,  6,  6,  6,  7,  7,  7,  7,  7,  7,  7,  7,  8,  8,  8,  8,  8,  0,  0,  0,
};

namespace {

// A code raised past the linear range is written in the octave form: 64 steps per octave.
uint32_t Reencode(uint32_t c) {
    if (c < 128) {
        return c;
    }
    if (c < 256) {
        return ((c >> 1) % 64) + 128;
    }
    if (c < 512) {
        // Codes 192-255: the octave above 128-191 (adding 192 "mod 256" would land on 0-63).
        return ((c >> 2) | 192u) & 255u;
    }
    if (c < 1024) {
        return ((c >> 3) % 64) + 256;
    }
    return ((c >> 4) % 64) + 320;
}

}  // namespace

void up_SetLfo(int field, int value, int extra, uint16_t* words) {
    switch (field) {
        case 0:
            words[0] = static_cast<uint16_t>((words[0] & ~0x400u) | (value != 0 ? 0x400u : 0u));
            break;
        case 1: {
            const int v = std::clamp(value, 0, 127);
            uint32_t c = up_tLfo[v];
            const int e = std::max(extra, 0);
            // These four codes lie below 64, so each octave of extra is a real shift, then
            // re-encoded; larger codes just add 64.
            if (v < 4) {
                c = Reencode(c << std::min(e, 16));
            } else {
                c += 64u * static_cast<uint32_t>(e);
            }
            // The mask keeps the code from spilling into bit 10, which field 0 owns.
            words[0] = static_cast<uint16_t>((words[0] & 0x400u) | (c & 0x3FFu));
            break;
        }
        case 2:
            words[1] = static_cast<uint16_t>((words[1] & 0x7FFFu) | (value != 0 ? 0x8000u : 0u));
            break;
        case 3:
            words[1] = static_cast<uint16_t>((words[1] & ~0x7000u) | (std::clamp(value, 0, 6) << 12));
            break;
        case 4:
            words[1] =
                static_cast<uint16_t>((words[1] & ~0x0F00u) | (up_tPha[std::clamp(value, 0, 127)] << 8));
            break;
        case 5:
            words[1] = static_cast<uint16_t>((words[1] & 0xFF00u) | std::clamp(value, 0, 255));
            break;
        default:
            break;
    }
}

uint16_t up_SetLfoph(int v) {
    // 30592 is 65536 - 64 * 546, so 64 maps to 0 and values below it wrap to the top: 63 gives
    // 64990.
    return static_cast<uint16_t>((v * 546 + 30592) % 65536);
}

uint16_t up_SetLfopd(int v) {
    return static_cast<uint16_t>(8192 * v / 127);
}

uint16_t up_SetLfopd2(int v) {
    return static_cast<uint16_t>(16384 * v / 127);
}

uint16_t up_SetLfoad(int v) {
    const auto s = static_cast<int8_t>(static_cast<uint8_t>(v));
    // 129 is -127 as a signed byte and would give +32768, one more than a signed 16-bit word
    // holds.
    if (v == 129) {
        return 32767;
    }
    return static_cast<uint16_t>(-(32768 * s / 127));
}

// The first byte holds the word number above the shift, the second the width. Bytes 0x18 and 4
// give word 1, shift 8 and mask 0x0F00. Shift plus width must not exceed 16.
void up_GetBitManipInfo(const uint8_t* descriptor, UP_BitManip* out) {
    const unsigned shift = descriptor[0] & 15u;
    const unsigned width = descriptor[1];
    out->word = static_cast<uint8_t>(descriptor[0] >> 4);
    out->shift = static_cast<uint8_t>(shift);
    const unsigned top = (0xFFFFu << (16 - width - shift)) & 0xFFFFu;
    out->mask = static_cast<uint16_t>((top >> (16 - width)) << shift);
}

void up_SetLfoReg(const uint8_t* descriptor, int value, uint16_t* words) {
    UP_BitManip f;
    up_GetBitManipInfo(descriptor, &f);
    const unsigned max = f.mask >> f.shift;
    // Saturates instead of wrapping: in a four-bit field 20 is stored as 15, and negative values
    // as 0.
    const unsigned v = std::min(static_cast<unsigned>(std::max(value, 0)), max);
    words[f.word] = static_cast<uint16_t>((words[f.word] & ~f.mask) | ((v << f.shift) & f.mask));
}
