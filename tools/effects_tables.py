#!/usr/bin/env python3
"""Writes the effect engine's constant tables that are known only by their shape and landmarks.

Run from the repository root: tools/effects_tables.py, then tools/format.sh. The output is committed; a change here is
followed by a new run. Every landmark below is met exactly; the values between landmarks are linear.
"""

import pathlib

# The unipolar LFO sine: one cycle from 16384 at entry 0, with the stated rows.
UNIPOLAR = {0: 16384, 1: 17152, 8: 22528, 16: 27904, 32: 32767, 48: 27264, 64: 15544, 80: 4256,
            96: 0, 112: 4776, 127: 15544, 128: 16384}
# The bipolar one is 2u - 32768, except where a row says otherwise (the crest stays at 32767).
BIPOLAR_ROWS = {32: 32767, 128: 0}


def piecewise(landmarks, n):
    keys = sorted(landmarks)
    out = []
    for i in range(n):
        lo = max(k for k in keys if k <= i)
        hi = min(k for k in keys if k >= i)
        if lo == hi:
            out.append(landmarks[lo])
        else:
            a, b = landmarks[lo], landmarks[hi]
            out.append(a + (b - a) * (i - lo) // (hi - lo))
    return out


def main():
    uni = piecewise(UNIPOLAR, 129)
    bi = [max(-32768, min(32767, 2 * u - 32768)) for u in uni]
    for i, v in BIPOLAR_ROWS.items():
        bi[i] = v
    assert bi[0] == 0 and bi[64] == -1680 and bi[96] == -32768 and bi[1] == 1536
    assert bi[8] == 12288 and bi[16] == 23040 and bi[48] == 21760 and bi[80] == -24256
    assert bi[112] == -23216 and bi[127] == -1680 and uni[128] == uni[0]

    def rows(values):
        lines = []
        for k in range(0, len(values), 12):
            lines.append("     " + "".join(f" {v}," for v in values[k:k + 12]))
        return "\n".join(lines)

    text = f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "sef_lfo.h"

namespace heff::dmi::up::sef {{

const int16_t s_lfoSine[2][129] = {{
    {{
{rows(uni)}
    }},
    {{
{rows(bi)}
    }},
}};

}}  // namespace heff::dmi::up::sef
"""
    path = pathlib.Path(__file__).resolve().parent.parent / "librtpses/library/effects/core/sef_lfo_tables.cpp"
    path.write_text(text)
    cnv = pathlib.Path(__file__).resolve().parent.parent / "librtpses/library/effects/algorithms/up_cnv_tables.cpp"
    cnv.write_text(conversion_tables())
    root = pathlib.Path(__file__).resolve().parent.parent
    (root / "librtpses/library/effects/core/up_curve_tables.cpp").write_text(curve_tables())
    (root / "librtpses/library/effects/core/up_type_presets.cpp").write_text(preset_tables())
    (root / "librtpses/library/effects/core/up_fix_words.cpp").write_text(fixed_words())
    (root / "librtpses/library/effects/algorithms/up_family_tables.cpp").write_text(family_tables())
    (root / "librtpses/library/effects/algorithms/up_rev_tables.cpp").write_text(reverb_tables())
    (root / "librtpses/library/effects/src_uEffect/u5m_dlrot_tables.cpp").write_text(rotary_tables())
    (root / "librtpses/library/effects/src_uEffect/u5m_vflg_tables.cpp").write_text(vintage_flanger_tables())
    (root / "librtpses/library/effects/src_uEffect/u5m_mcmp_tables.cpp").write_text(mcmp_tables())


def conversion_tables():
    import math

    def rnd(x):
        return int(math.floor(x + 0.5))

    wet = [0] + [rnd(32767 * math.sin(math.pi / 2 * (i - 1) / 126)) for i in range(1, 128)] + [32767] + [0] * 7
    wet2 = [0] + [rnd(32767 * ((i - 1) / 63) ** 2) for i in range(1, 65)] + [32767] * 64 + [0] * 7
    vol = [(i / 127) ** 2 for i in range(128)]
    dly200 = [rnd(1 + 1999 * i / 127) for i in range(128)]
    dly400 = [rnd(1 + 3999 * i / 127) for i in range(128)]
    # The stated entry: 32767 x sin(pi/6) lies on the half; the processor's table rounds it down.
    wet[43] = 16383
    coth = [min(32767, int(32768 * 10 ** (-k / 20))) for k in range(49)]
    assert wet[43] == 16383 and len(wet) == 136 and len(wet2) == 136 and wet2[64] == 32767

    def ints(values):
        return "\n".join("   " + "".join(f" {v}," for v in values[k:k + 12]) for k in range(0, len(values), 12))

    def floats(values):
        return "\n".join("   " + "".join(f" {v!r}f," for v in values[k:k + 4]) for k in range(0, len(values), 4))

    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "up_cnv.h"

const int16_t up_tWet[136] = {{
{ints(wet)}
}};
const int16_t up_tWet2[136] = {{
{ints(wet2)}
}};
const float up_tVol[128] = {{
{floats(vol)}
}};
const uint16_t up_tDly200[128] = {{
{ints(dly200)}
}};
const uint16_t up_tDly400[128] = {{
{ints(dly400)}
}};
const int16_t up_tb_coth[49] = {{
{ints(coth)}
}};
"""



# ---- Special-table curves (kinds 3 to 7) ----
#
# The positive half of each odd curve is kept as coarse entries every 32 words (x = 32 k, each serving the 32
# words around it) and a fine zone (x = 0 to 16); the table sender mirrors and negates it for the lower half. All words are 16-bit and
# never -32768, so that their negation is a word again.

def int_rows(values, per=12):
    return "\n".join("   " + "".join(f" {v}," for v in values[k:k + per]) for k in range(0, len(values), per))


def curve_tables():
    import math

    def rnd(x):
        return int(math.floor(x + 0.5))

    # Gate: below |x| = 1024 (words 3073 to 5119) the ramp 8 x is expanded 1.5 : 1, so that it meets the
    # outside ramp exactly at the zone's edge and small inputs fall away.
    gate = [rnd(8 * x * (x / 1024) ** 0.5) for x in range(0, 1025, 32)]
    gate_fine = [rnd(8 * x * (x / 1024) ** 0.5) for x in range(17)]
    assert gate[0] == 0 and gate[32] == 8192 and len(gate) == 33 and gate_fine[16] == 16
    # Analog-style: a soft saturation around 16384 (the word is 16384 + entry); the table ends at word
    # 7680 (its last entry serves words 7664 to 7679), where the curve has reached its top and the sender writes
    # 32767.
    def analog(x):
        return rnd(16383 * math.tanh(3.0 * x / 3584))
    analog_coarse = [analog(32 * k - 4096) for k in range(241)]
    analog_fine = [analog(x) for x in range(-16, 17)]
    assert analog_coarse[0] == -16349 and analog_coarse[128] == 0 and analog_fine[16] == 0
    assert all(a <= b for a, b in zip(analog_coarse, analog_coarse[1:]))
    # Compressor: a mu-law curve; exponential: its inverse shape. Both reach 32767 at |x| = 4096.
    def comp(x):
        return rnd(32767 * math.log1p(255 * x / 4096) / math.log1p(255))

    def expo(x):
        return rnd(32767 * math.expm1(5.0 * x / 4096) / math.expm1(5.0))
    comp_coarse = [comp(32 * k) for k in range(129)]
    comp_fine = [comp(x) for x in range(17)]
    exp_coarse = [expo(32 * k) for k in range(129)]
    exp_fine = [expo(x) for x in range(17)]
    for t in (comp_coarse, exp_coarse):
        assert t[0] == 0 and t[128] == 32767 and all(a < b for a, b in zip(t, t[1:]))
    assert comp_fine[16] > comp_coarse[1] // 2 and exp_fine[16] < exp_coarse[1]

    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "up_tables.h"

const int16_t up_tSpGate[33] = {{
{int_rows(gate)}
}};
const int16_t up_tSpGateFine[17] = {{
{int_rows(gate_fine)}
}};
const int16_t up_tSpAnalog[241] = {{
{int_rows(analog_coarse)}
}};
const int16_t up_tSpAnalogFine[33] = {{
{int_rows(analog_fine)}
}};
const int16_t up_tSpComp[129] = {{
{int_rows(comp_coarse)}
}};
const int16_t up_tSpCompFine[17] = {{
{int_rows(comp_fine)}
}};
const int16_t up_tSpExp[129] = {{
{int_rows(exp_coarse)}
}};
const int16_t up_tSpExpFine[17] = {{
{int_rows(exp_fine)}
}};
"""


# ---- Preset tables ----
#
# Per effect block: (MSB, LSB, base type), sorted by key MSB x 256 + LSB. Rows take their defaults from the
# base type's family row below; a family whose ranges are all 0-0 starts from zeros.

REVERB_KEYS = [
    (0, 0, 123), (1, 0, 181), (1, 1, 181), (1, 6, 181), (1, 7, 181), (1, 16, 189), (1, 17, 189), (1, 18, 189),
    (2, 0, 182), (2, 1, 182), (2, 2, 182), (2, 5, 182), (2, 6, 182), (2, 7, 182), (2, 16, 190), (2, 17, 190),
    (2, 18, 190), (2, 19, 190), (3, 0, 183), (3, 1, 183), (3, 16, 191), (3, 17, 191), (4, 0, 184), (4, 7, 184),
    (4, 16, 192), (4, 17, 192),
]
CHORUS_KEYS = [
    (0, 0, 123), (65, 0, 125), (65, 1, 125), (65, 2, 126), (65, 3, 125), (65, 4, 125), (65, 5, 125), (65, 6, 125),
    (65, 7, 125), (65, 8, 125), (66, 0, 127), (66, 1, 127), (66, 2, 127), (66, 8, 127), (66, 16, 127), (66, 17, 127),
    (67, 0, 128), (67, 1, 128), (67, 7, 128), (67, 8, 128), (67, 16, 128), (67, 17, 128), (68, 0, 129), (68, 16, 129),
]
VARIATION_KEYS = [
    (0, 0, 123), (1, 0, 181), (1, 1, 181), (1, 6, 181), (1, 7, 181), (1, 16, 189), (1, 17, 189), (1, 18, 189),
    (2, 0, 182), (2, 1, 182), (2, 2, 182), (2, 5, 182), (2, 6, 182), (2, 7, 182), (2, 16, 190), (2, 17, 190),
    (2, 18, 190), (2, 19, 190), (3, 0, 183), (3, 1, 183), (3, 16, 191), (3, 17, 191), (4, 0, 184), (4, 7, 184),
    (4, 16, 192), (4, 17, 192), (5, 0, 130), (5, 16, 130), (6, 0, 131), (7, 0, 132), (8, 0, 133), (9, 0, 104),
    (9, 1, 105), (10, 0, 107), (11, 0, 108), (16, 0, 185), (17, 0, 186), (18, 0, 187), (19, 0, 188), (20, 0, 109),
    (20, 1, 109), (20, 2, 109), (21, 0, 134), (21, 8, 135), (22, 0, 136), (64, 0, 124), (65, 0, 125), (65, 1, 125),
    (65, 2, 126), (65, 3, 125), (65, 4, 125), (65, 5, 125), (65, 6, 125), (65, 7, 125), (65, 8, 125), (66, 0, 127),
    (66, 1, 127), (66, 2, 127), (66, 8, 127), (66, 16, 127), (66, 17, 127), (66, 18, 127), (67, 0, 128), (67, 1, 128),
    (67, 7, 128), (67, 8, 128), (67, 16, 128), (67, 17, 128), (68, 0, 129), (68, 16, 129), (69, 0, 137), (69, 1, 90),
    (69, 2, 91), (69, 3, 92), (69, 16, 137), (70, 0, 139), (70, 16, 139), (70, 17, 139), (70, 18, 139), (70, 19, 139),
    (71, 0, 140), (71, 1, 51), (71, 16, 140), (71, 17, 140), (71, 18, 140), (71, 19, 140), (71, 20, 140), (71, 21, 140),
    (71, 22, 140), (72, 0, 161), (72, 8, 162), (72, 16, 161), (72, 17, 161), (72, 18, 161), (73, 0, 56), (73, 1, 59),
    (73, 8, 205), (73, 16, 59), (74, 0, 57), (74, 8, 206), (75, 0, 58), (75, 1, 53), (75, 8, 207), (75, 16, 58),
    (75, 17, 58), (75, 18, 207), (75, 19, 207), (75, 20, 207), (75, 21, 207), (75, 22, 58), (75, 23, 58), (76, 0, 156),
    (76, 16, 156), (76, 17, 156), (76, 18, 156), (77, 0, 157), (78, 0, 255), (78, 1, 257), (78, 2, 258), (78, 16, 255),
    (78, 17, 257), (78, 18, 258), (80, 0, 153), (80, 1, 154), (80, 16, 153), (81, 0, 77), (81, 16, 77), (82, 0, 256),
    (82, 1, 259), (82, 2, 260), (82, 8, 261), (82, 16, 259), (82, 17, 260), (82, 18, 261), (82, 19, 261), (83, 0, 76),
    (84, 0, 78), (85, 0, 158), (86, 0, 138), (86, 1, 93), (86, 2, 94), (86, 3, 95), (87, 0, 155), (88, 0, 141),
    (93, 0, 214), (94, 0, 115), (95, 0, 62), (95, 1, 63), (95, 16, 62), (95, 17, 63), (96, 0, 60), (96, 1, 61),
    (96, 16, 60), (96, 17, 61), (97, 0, 251), (97, 1, 252), (97, 16, 251), (97, 17, 252), (98, 0, 234), (98, 1, 235),
    (98, 2, 234), (98, 3, 235), (99, 0, 84), (99, 1, 85), (100, 0, 66), (100, 1, 67), (101, 0, 64), (101, 1, 65),
    (102, 0, 253), (102, 1, 254), (103, 0, 236), (103, 1, 236), (104, 0, 239), (105, 0, 116), (107, 0, 142), (108, 0, 164),
    (109, 0, 83), (110, 0, 82), (111, 0, 89), (112, 0, 200), (113, 0, 199), (115, 0, 114), (119, 0, 144),
]
SINGLE_KEYS = [(0, 0, 123)]
# The variation block's control records (LSB 0): MSB and the one user parameter each may move.
VARIATION_CONTROLS = [
    (1, 9), (2, 9), (3, 9), (4, 9), (5, 9), (6, 9), (7, 9), (8, 9), (9, 9), (10, 9),
    (11, 9), (16, 9), (17, 9), (18, 9), (19, 9), (20, 9), (21, 9), (22, 9), (65, 9), (66, 9),
    (67, 9), (68, 9), (69, 0), (70, 0), (71, 0), (72, 9), (73, 0), (74, 0), (75, 0), (78, 2),
    (80, 9), (81, 9), (82, 1), (86, 0), (87, 9), (88, 9), (93, 0), (94, 9), (95, 9), (96, 9),
    (97, 9), (98, 9), (99, 15), (100, 9), (101, 9), (102, 9), (103, 9), (104, 9), (105, 1), (107, 9),
    (108, 9), (109, 1), (110, 0), (111, 0), (112, 0), (113, 0), (115, 0), (119, 15),
]

# Default (user, hidden) rows by base type. The dry/wet reverb's row is the one the application runs; the
# reverb types without a row of their own start from it too, which keeps every default inside the family's
# ranges.
REVERB_ROW = ([18, 10, 8, 13, 49, 0, 0, 0, 0, 40, 0, 4, 50, 8, 64], [65, 0, 40, 64, 12, 30, 4])
# Both reverb families (181-188 and 189-192) start from it.
FAMILY_ROWS = {base: REVERB_ROW for base in range(181, 193)}
# The early reflections' and the karaoke echo's rows, inside their family's ranges (the room size inside the
# smaller limit too); H0 at unity.
REFLECTION_USER = [0, 40, 5, 10, 64, 10, 54, 0, 0, 40, 5, 2, 7]
KARAOKE_USER = [40, 80, 10, 54, 0, 0, 0, 0, 0, 40, 2]
FAMILY_ROWS.update({base: (REFLECTION_USER, [64]) for base in (104, 105, 107, 108)})
FAMILY_ROWS[109] = (KARAOKE_USER, [64])

# The modulation family's rows, one per parameter layout: values inside the layout's ranges (delay lengths in
# tenths of a millisecond, below the half-memory maximum), H0 at unity. A row gives P0 to P15.
MOD_LAYOUT_ROWS = {
    "a": [0, 0, 0, 0, 0, 0, 0, 0, 0, 64],
    "b": [6, 54, 77, 10, 0, 14, 64, 34, 64, 46, 28, 64, 10, 0, 0, 0],
    "c": [14, 88, 98, 1, 0, 14, 64, 34, 64, 46, 28, 64, 10, 64],
    "d": [12, 32, 0, 0, 0, 14, 64, 34, 64, 64, 28, 64, 10],
    "e": [3333, 2500, 2800, 2700, 74, 100, 5, 0, 0, 40, 0, 0, 14, 64, 34, 64],
    "f": [2500, 3000, 2500, 3000, 74, 5, 0, 0, 0, 40, 0, 0, 14, 64, 34, 64],
    "g": [3000, 74, 3500, 74, 5, 100, 100, 127, 0, 40, 0, 0, 14, 64, 34, 64],
    "h": [2500, 3000, 74, 0, 5, 0, 0, 0, 0, 40, 0, 0, 14, 64, 34, 64],
    "i": [11, 74, 5, 64, 64, 0, 0, 0, 0, 40, 0, 0, 14, 64, 34, 64],
    "j": [11, 11, 74, 0, 5, 64, 0, 0, 0, 40, 0, 0, 14, 64, 34, 64],
    "k": [40, 64, 0, 0, 0, 14, 64, 34, 64, 64, 28, 64, 10],
    "l": [44, 60, 50, 64, 0, 14, 64, 34, 64, 64, 28, 30],
    "m": [60, 64, 40, 0, 0, 14, 64, 34, 64, 64, 28, 64, 10, 64, 0],
    "n": [40, 64, 64, 0, 0, 14, 64, 34, 64, 64, 28, 64, 10],
    "o": [64, 0, 0, 0, 0, 14, 64, 34, 64, 64],
    "p": [11, 88, 98, 1, 0, 14, 64, 34, 64, 46, 28, 64, 10, 64],
    "r": [64, 64, 64, 0, 0, 14, 64, 34, 64, 64, 28, 64, 10, 64, 0, 0],
}
MOD_LAYOUTS = {123: "a", 124: "a", 125: "b", 126: "b", 127: "b", 128: "c", 129: "d", 130: "e", 131: "f", 132: "g",
               133: "h", 134: "i", 135: "i", 136: "j", 137: "k", 138: "l", 139: "m", 140: "n", 141: "o", 142: "p",
               144: "r"}
FAMILY_ROWS.update({base: (MOD_LAYOUT_ROWS[layout], [64]) for base, layout in MOD_LAYOUTS.items()})

# The wah family's rows by parameter layout (auto, touch, auto with distortion, touch with overdrive): values
# inside each layout's ranges, the wet signal full, the extra EQ a flat gain.
WAH_ROWS = {
    "auto": [20, 64, 40, 60, 0, 14, 64, 34, 64, 127, 0],
    "touch": [64, 40, 60, 0, 0, 14, 64, 34, 64, 127, 0],
    "autodst": [20, 64, 40, 60, 0, 14, 64, 34, 64, 127, 64, 64, 64, 53, 64],
    "touchovd": [64, 40, 60, 0, 0, 14, 64, 34, 64, 127, 64, 64, 64, 53, 64, 60],
}
WAH_HIDDEN = [64, 11, 0, 64, 10, 0, 0]
WAH_LAYOUTS = {255: "auto", 256: "touch", 257: "autodst", 258: "autodst", 259: "touch", 260: "touchovd",
               261: "touchovd"}
FAMILY_ROWS.update({base: (WAH_ROWS[layout], WAH_HIDDEN) for base, layout in WAH_LAYOUTS.items()})
# The amp simulator: drive 50, amplifier 3, tone 48 (5 kHz), level 70, all wet; wet gain -2 dB, trim 0 dB.
FAMILY_ROWS[53] = ([50, 3, 48, 70, 0, 0, 0, 0, 0, 127], [62, 64])
# Lo-fi: no rate or word-length reduction, unit gain (index 30), the pre low-pass open, flat set, stereo,
# all wet; wet trim 0 dB. Its variation preset starts from the unchanged sound.
FAMILY_ROWS[115] = ([0, 127, 30, 60, 0, 10, 0, 0, 0, 127, 0, 0, 0, 0, 1], [64])
# The auto pan: the rate, depth and EQ of the modulation family's auto pan, left-right direction, triangle
# wave, stereo input; wet gain 0 dB.
FAMILY_ROWS[51] = ([40, 64, 0, 0, 0, 14, 64, 34, 64, 64, 28, 64, 10, 0, 1], [64])
# The stereo distortion, overdrive and amp: each preset key its own row; H1 11 and H3 64 leave the free
# filter flat.
SDST_HIDDEN = [67, 11, 34, 64, 10]
# The vintage distortion: drive 40 on the vintage tube (device 1) through speaker 2 at middle presence,
# level 70; the delay types at 250 and 375 ms (or a tempo note) with moderate feedback and damping.
VDST_USER = [40, 1, 2, 10, 70]
FAMILY_ROWS[234] = (VDST_USER + [0, 0, 0, 0, 127], [64])
FAMILY_ROWS[235] = (VDST_USER + [2500, 3750, 5000, 80, 100, 64, 5], [64])
FAMILY_ROWS[236] = (VDST_USER + [11, 80, 64, 64, 100, 64, 5], [64])
KEY_ROWS = {
    (0x49, 0x08): ([18, 27, 71, 48, 84, 0, 32, 66, 10, 127, 105], SDST_HIDDEN),
    (0x4A, 0x08): ([10, 24, 69, 46, 105, 0, 41, 66, 10, 127, 104], SDST_HIDDEN),
    (0x4B, 0x08): ([16, 2, 46, 119, 0, 0, 0, 0, 0, 127, 106], SDST_HIDDEN),
    (0x4B, 0x12): ([76, 3, 47, 58, 0, 0, 0, 0, 0, 127, 23], SDST_HIDDEN),
    (0x4B, 0x13): ([16, 3, 47, 64, 0, 0, 0, 0, 0, 127, 49], SDST_HIDDEN),
    (0x4B, 0x14): ([10, 2, 42, 119, 0, 0, 0, 0, 0, 127, 106], SDST_HIDDEN),
    (0x4B, 0x15): ([6, 2, 40, 105, 0, 0, 0, 0, 0, 84, 100], SDST_HIDDEN),
}
# The dynamic filter: four-pole low-pass, middle sensitivity, offset and resonance, cutoff rising with the
# envelope, all wet, flat input EQ; wet and feed at unity, linear envelope at full scale, adjustments 64.
FAMILY_ROWS[83] = ([2, 64, 30, 64, 20, 60, 0, 0, 0, 127, 0, 0, 14, 64, 34, 64], [64, 64, 0, 127, 0, 64, 64])
# The wah-distortion-delay types: each base type's first row (free delay 160 ms, tempo a quarter note).
WDD_HIDDEN = [67]
FAMILY_ROWS[251] = ([1600, 84, 64, 30, 48, 69, 72, 0, 0, 127, 40, 0, 30, 64], WDD_HIDDEN)
# The compressor (attack and release 5, ratio 3), the enhancer (amount 40) and the noise gate; the
# isolator with every band at unity. Wet gain 0 dB.
FAMILY_ROWS[76] = ([5, 5, 100, 3, 100, 0, 0, 0, 0, 127], [64])
FAMILY_ROWS[77] = ([40, 64, 100, 0, 0, 0, 0, 0, 0, 127], [64])
FAMILY_ROWS[78] = ([0, 5, 97, 100, 0, 0, 0, 0, 0, 127], [64])
FAMILY_ROWS[114] = ([1, 64, 64, 64, 0, 0, 0], [64])
# The multiband compressor: band preset 0 with no threshold or gain offsets; output trim and detector level at
# 0 dB, not bypassed.
FAMILY_ROWS[116] = ([0, 64, 64, 64, 64], [64, 64, 0])
# The ring modulator (a 40 Hz-step carrier through a slow triangle), the dynamic ring modulator (the carrier
# following the level) and the talk modulator (vowel "a", middle speed); flat shelves, all wet.
FAMILY_ROWS[199] = ([40, 0, 1, 20, 30, 0, 60, 0, 0, 127, 0, 0, 14, 64, 34, 64], [64])
FAMILY_ROWS[200] = ([64, 0, 60, 10, 40, 0, 0, 0, 0, 127, 0, 0, 14, 64, 34, 64], [64, 64, 0, 100, 20, 64, 64])
FAMILY_ROWS[214] = ([0, 40, 64, 100, 0, 0, 0, 0, 0, 127], [64])
FAMILY_ROWS[252] = ([1600, 84, 64, 24, 55, 65, 70, 0, 0, 127, 40, 0, 30, 64], WDD_HIDDEN)
# The pitch family: an octave up (fine and feedback centred, no delay), each channel's output to its own
# side at full level, an even mix; a 10-cent detune with flat shelves; the equalisers flat and stereo; the
# vocal canceller over the whole band. Output and input gains 0 dB.
PCH_PITCH = [76, 0, 64, 64, 64, 0, 0, 0, 0, 64, 1, 127, 127, 127]
FAMILY_ROWS.update({153: (PCH_PITCH, [64, 64]), 154: (PCH_PITCH, [64, 64])})
FAMILY_ROWS[155] = ([74, 0, 0, 0, 0, 0, 0, 0, 0, 64, 14, 64, 34, 64], [64, 64])
FAMILY_ROWS[156] = ([64, 34, 64, 10, 64, 14, 50, 0, 0, 127, 0, 0, 0, 0, 1], [64, 64])
FAMILY_ROWS[157] = ([14, 64, 50, 64, 0, 0, 0, 0, 0, 127], [64, 64])
FAMILY_ROWS[158] = ([0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 26], [64, 64])
FAMILY_ROWS[253] = ([11, 86, 52, 10, 120, 68, 64, 70, 64, 127, 50, 0, 30, 64], WDD_HIDDEN)
FAMILY_ROWS[254] = ([11, 84, 58, 16, 127, 68, 65, 70, 64, 127, 64, 0, 30, 64], WDD_HIDDEN)
# The phasers: a slow sweep round the middle, light feedback, flat shelves, an even mix; eight stages in
# series, six per channel in parallel with a quarter-turn between the channels (tempo: a quarter note).
# Wet and input at 0 dB, the peaking EQ flat.
PHA_HIDDEN = [64, 64, 34, 64, 10]
FAMILY_ROWS[161] = ([20, 64, 64, 80, 0, 14, 64, 34, 64, 64, 8, 0], PHA_HIDDEN)
FAMILY_ROWS[162] = ([20, 64, 64, 80, 0, 14, 64, 34, 64, 64, 6, 0, 96], PHA_HIDDEN)
FAMILY_ROWS[164] = ([16, 64, 64, 80, 0, 14, 64, 34, 64, 64, 6, 0, 96], PHA_HIDDEN)
# The dynamic phaser: middle sensitivity, no offset, light feedback, fast attack, moderate release, the sweep
# falling as the level rises, no threshold, an even mix of four stages, flat shelves; the range 30 to 100.
FAMILY_ROWS[89] = ([64, 0, 80, 10, 40, 0, 0, 0, 0, 64, 4, 0, 14, 64, 34, 64], [64, 64, 0, 100, 30, 64, 64])
# The dynamic flanger: middle sensitivity, a 2 ms base delay, light feedback, fast attack, moderate release,
# the delay shortening as the level rises, no threshold or offset, an even mix, flat shelves; the whole range.
FAMILY_ROWS[82] = ([64, 20, 80, 10, 40, 0, 0, 0, 0, 64, 0, 0, 14, 64, 34, 64], [64, 64, 0, 127, 0, 64, 64])
# The vintage flanger: a slow smoothed sweep of middle depth just above the shortest delay, light positive
# feedback, flat shelves and peak, an even mix, the channels in phase, light damping, a little feel; wet 0 dB.
FAMILY_ROWS[239] = ([20, 64, 1, 10, 120, 14, 64, 34, 64, 64, 34, 64, 10, 8, 8, 2], [64])

# The compressor-distortion-delay family's rows by parameter layout: a moderate drive at a high output level,
# the tone flat, all wet; the delay types 300 ms (left 300, right 400, feedback 500 in the split layout) or a
# quarter note, feedback +0.27 and the return at 0 dB; the compressor at attack 5, release 5, threshold 100,
# ratio 3. The post-drive filter a flat gain.
CDD_ROWS = {
    "dst": [40, 20, 64, 50, 100, 0, 30, 64, 10, 127, 64],
    "asim": [40, 1, 48, 100, 0, 0, 0, 0, 0, 127, 64],
    "cmpdst": [40, 20, 64, 50, 100, 0, 30, 64, 10, 127, 64, 5, 5, 100, 3],
    "cmpdly": [3000, 100, 64, 40, 100, 64, 64, 0, 0, 127, 5, 5, 100, 3],
    "dly": [3000, 4000, 5000, 100, 64, 40, 100, 64, 64, 127],
    "cmptdly": [11, 100, 64, 40, 100, 64, 64, 64, 64, 127, 5, 5, 100, 3],
    "tdly": [11, 100, 64, 40, 100, 64, 64, 64, 64, 127],
}
CDD_HIDDEN = [64, 11, 0, 64, 10]
CDD_LAYOUTS = {56: "dst", 57: "dst", 58: "asim", 59: "cmpdst", 60: "cmpdly", 61: "cmpdly", 62: "dly", 63: "dly",
               64: "cmptdly", 65: "cmptdly", 66: "tdly", 67: "tdly"}
FAMILY_ROWS.update({base: (CDD_ROWS[layout], CDD_HIDDEN) for base, layout in CDD_LAYOUTS.items()})

# ---- Rotary cabinets: the dual rotary speaker (84, 85) and the distortion with rotary speaker (90-95) ----
#
# Dual rotary: rotor 0.67 Hz to 5.55 Hz over 4 s, horn 0.84 Hz to 6.39 Hz over 2 s, middle depths, equal
# rotor and horn, flat shelves, half spread, slow; output level 0 dB.
DLROT_ROW = ([16, 20, 88, 92, 40, 20, 60, 60, 64, 64, 22, 64, 40, 64, 30, 0], [64])
FAMILY_ROWS.update({84: DLROT_ROW, 85: DLROT_ROW})
# Distortion with rotary: speed 60 (single) or 80 (two-way), depth 60, flat shelves, drive 60, tone 50, level
# 64, the single rotary all wet, the two-way one balanced with the crossover at 1 kHz; the amp voicings take
# their forms' fixed amp types (1 single, 3 two-way). Wet level 0 dB.
DROT_SINGLE = [60, 60, 0, 0, 0, 22, 64, 40, 64, 127, 0, 0, 0, 60, 50, 64]
DROT_TWO_WAY = [80, 60, 60, 64, 0, 22, 64, 40, 64, 64, 34, 30, 0, 60, 50, 64]
FAMILY_ROWS.update({90: (DROT_SINGLE, [64]), 91: (DROT_SINGLE, [64]),
                    92: (DROT_SINGLE[:2] + [1] + DROT_SINGLE[3:], [64]),
                    93: (DROT_TWO_WAY, [64]), 94: (DROT_TWO_WAY, [64]),
                    95: (DROT_TWO_WAY[:12] + [3] + DROT_TWO_WAY[13:], [64])})


def rotary_tables():
    """tLfoFreq: the rate at 44.1 kHz of each LFO speed code up_tLfo[i], 3 decimals below 10 Hz, 2 above."""
    import decimal
    import re

    root = pathlib.Path(__file__).resolve().parent.parent
    source = (root / "librtpses/library/effects/core/up_lfo_words.cpp").read_text()
    codes = [int(v) for v in re.search(r"up_tLfo\[128\] = \{(.*?)\};", source, re.S).group(1).split(",")
             if v.strip()]
    assert len(codes) == 128
    rates = []
    for c in codes:
        increment = 16 * c if c < 128 else ((c % 64) + 64) << ((c // 64) + 3)
        hz = decimal.Decimal(repr(increment * 44100 / 2 ** 28))
        rates.append(hz.quantize(decimal.Decimal("0.001" if hz < 10 else "0.01"), decimal.ROUND_HALF_UP))
    marks = {0: "0.000", 1: "0.042", 16: "0.673", 32: "1.346", 64: "2.692", 96: "8.411", 100: "9.757",
             101: "10.09", 112: "17.50", 127: "39.70"}
    assert all(str(rates[i]) == v for i, v in marks.items())
    assert all(a < b for a, b in zip(rates, rates[1:]))
    lines = "\n".join("   " + "".join(f" {v}f," for v in rates[k:k + 10]) for k in range(0, 128, 10))
    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "u5m_dlrot.h"

const float tLfoFreq[128] = {{
{lines}
}};
"""


# ---- The multiband compressor's tables ----
#
# Band presets: per band attack, release, threshold, ratio and gain index, then the crossover index.
MCMP_TYPE = [
    (17, 1, 96, 3, 40, 17, 0, 90, 3, 39, 9, 1, 90, 3, 39, 65),
    (19, 0, 82, 3, 45, 0, 0, 121, 0, 37, 0, 2, 121, 0, 37, 58),
    (0, 0, 121, 0, 37, 19, 1, 80, 3, 42, 0, 0, 121, 0, 37, 65),
    (0, 0, 121, 0, 37, 0, 0, 121, 0, 37, 9, 2, 77, 3, 42, 66),
    (20, 1, 85, 3, 44, 0, 0, 121, 0, 37, 9, 1, 85, 3, 40, 65),
    (19, 1, 84, 3, 42, 19, 1, 82, 3, 42, 0, 0, 121, 0, 37, 65),
    (0, 0, 121, 0, 37, 19, 1, 84, 3, 41, 9, 2, 84, 3, 41, 66),
    (0, 1, 90, 3, 43, 0, 1, 89, 3, 43, 0, 2, 90, 3, 42, 66),
    (0, 1, 89, 6, 47, 0, 2, 91, 6, 44, 0, 2, 96, 4, 38, 65),
    (20, 1, 81, 6, 46, 20, 1, 81, 6, 41, 14, 0, 81, 3, 41, 60),
    (19, 1, 77, 6, 49, 0, 0, 121, 6, 37, 0, 0, 121, 3, 37, 35),
    (3, 1, 91, 6, 44, 7, 0, 82, 6, 44, 0, 0, 91, 3, 39, 66),
    (23, 2, 97, 3, 37, 18, 1, 97, 3, 37, 17, 2, 97, 3, 37, 45),
    (23, 2, 95, 3, 37, 18, 1, 95, 3, 37, 17, 2, 95, 3, 37, 45),
    (20, 1, 79, 6, 38, 20, 1, 81, 6, 37, 14, 0, 81, 3, 37, 60),
    (16, 9, 79, 4, 40, 14, 4, 79, 4, 38, 9, 2, 81, 4, 37, 66),
    (0, 1, 79, 5, 42, 0, 1, 79, 4, 40, 0, 2, 79, 4, 39, 66),
    (22, 3, 89, 4, 37, 16, 4, 89, 3, 37, 18, 1, 87, 3, 37, 35),
    (23, 2, 95, 3, 36, 18, 1, 95, 3, 36, 17, 2, 95, 3, 36, 45),
    (20, 1, 79, 6, 37, 20, 1, 81, 6, 36, 14, 0, 81, 3, 36, 60),
    (16, 9, 79, 4, 39, 14, 4, 79, 4, 37, 9, 2, 81, 4, 36, 66),
    (0, 1, 79, 5, 41, 0, 1, 79, 4, 39, 0, 2, 79, 4, 38, 66),
    (22, 3, 89, 4, 36, 16, 4, 89, 3, 36, 18, 1, 87, 3, 36, 35),
]


def mcmp_tables():
    import math

    assert len(MCMP_TYPE) == 23 and all(len(r) == 16 for r in MCMP_TYPE)
    for r in MCMP_TYPE:
        for b in range(3):
            a, rel, t, k, g = r[5 * b:5 * b + 5]
            assert 0 <= a <= 29 and 0 <= rel <= 23 and 73 <= t <= 121 and 0 <= k <= 7 and 0 <= g <= 55
        assert 0 <= r[15] <= 89

    def one_pole(first, last, n):
        # k = 1 - exp(-w): w geometric between the stated end coefficients, so the crossover frequency rises
        # evenly on a log axis.
        w0, w1 = -math.log(1 - first), -math.log(1 - last)
        return [1 - math.exp(-w0 * (w1 / w0) ** (i / (n - 1))) for i in range(n)]

    def floats(values, per=5):
        return "\n".join("   " + "".join(f" {float(repr_f(v))!r}f," for v in values[k:k + per])
                         for k in range(0, len(values), per))

    def repr_f(v):
        return f"{v:.9g}"

    dcf = one_pole(0.0028454592, 0.82581776, 61)
    dcf2 = one_pole(0.0022555417, 0.82569468, 125)
    assert repr_f(dcf[0]) == "0.0028454592" and repr_f(dcf[60]) == "0.82581776"
    assert repr_f(dcf2[0]) == "0.0022555417" and repr_f(dcf2[124]) == "0.82569468"
    assert all(a < b for a, b in zip(dcf, dcf[1:])) and all(a < b for a, b in zip(dcf2, dcf2[1:]))
    low = [4, 10, 12, 16, 18, 22, 24, 28, 30]
    divide = [(low[c // 10], 36 + 2 * (c % 10)) for c in range(90)]
    assert all(hi < len(dcf) for _, hi in divide)
    pow_comp = [0.0] + [10 ** ((3 * i - 63) / 20) for i in range(1, 14)]
    pow_comp += [10 ** ((i - 37) / 20) for i in range(14, 56)]
    assert len(pow_comp) == 56 and abs(pow_comp[13] - 10 ** (-24 / 20)) < 1e-12
    pow_comp[37] = 1.0
    rows = ",\n".join("    {" + ", ".join(str(v) for v in r) + "}" for r in MCMP_TYPE)
    pairs = int_rows([f"{{{a}, {b}}}" for a, b in divide], 10)
    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "u5m_mcmp.h"

const int16_t up_tMcmpType[23][16] = {{
{rows},
}};
const uint8_t up_tDivideFrq[90][2] = {{
{pairs}
}};
const float up_tDcf[61] = {{
{floats(dcf)}
}};
const float up_tDcf2[125] = {{
{floats(dcf2)}
}};
const float up_tPowComp[56] = {{
{floats(pow_comp)}
}};
"""


def preset_tables():
    def row(values):
        return "{" + ", ".join(str(v) for v in values) + "}"

    def presets(name, keys):
        assert keys == sorted(keys, key=lambda k: k[0] * 256 + k[1]) and len(set(keys)) == len(keys)
        lines = []
        for msb, lsb, base in keys:
            user, hidden = KEY_ROWS.get((msb, lsb), FAMILY_ROWS.get(base, ([], [])))
            assert len(user) <= 32 and len(hidden) <= 32 and all(0 <= v <= 65535 for v in user + hidden)
            lines.append(f"    {{{msb * 256 + lsb}, {base}, {row(user)}, {row(hidden)}}},")
        return f"const PresetEffectType {name}[{len(keys)}] = {{\n" + "\n".join(lines) + "\n};\n"

    assert (len(REVERB_KEYS), len(CHORUS_KEYS), len(VARIATION_KEYS), len(VARIATION_CONTROLS)) == (26, 24, 183, 58)
    assert [k for k in VARIATION_KEYS if 1 <= k[0] <= 4] == [k for k in REVERB_KEYS if k[0] > 0]
    controls = [f"    {{{msb * 256}, {row([0] * index + [127])}}}," for msb, index in VARIATION_CONTROLS]
    tables = "".join([presets("uef_tReverbPresets", REVERB_KEYS), presets("uef_tChorusPresets", CHORUS_KEYS),
                      presets("uef_tVariationPresets", VARIATION_KEYS),
                      presets("uef_tInsertionPresets", SINGLE_KEYS), presets("uef_tMasterPresets", SINGLE_KEYS)])
    control_lines = "\n".join(controls)
    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "up_types.h"

namespace uef {{

{tables}const ControlParameter uef_tVariationControls[{len(controls)}] = {{
{control_lines}
}};

}}  // namespace uef
"""


# ---- The common table's gain curves 0 to 9 (comp_gain_table, 512 words each) ----
#
# Curves 1 to 8 are 32767 at indexes 0 to 2 and fall through the stated words; between them the curve is a
# power of the index (straight on log-log axes), so each stays monotone and below the curve before it.
# The other fixed tables are 0 until a family reads them.

GAIN_CURVE_AT = (3, 8, 16, 64, 256, 511)
GAIN_CURVE_WORDS = {
    1: (28815, 20762, 16457, 10281, 6211, 4187),
    2: (27022, 16527, 11663, 5759, 2704, 1497),
    3: (25340, 13155, 8265, 3226, 1177, 535),
    4: (24070, 10961, 6275, 2029, 605, 235),
    5: (23545, 10136, 5576, 1663, 455, 165),
    6: (23159, 9558, 5104, 1433, 367, 126),
    7: (22717, 8926, 4603, 1204, 286, 93),
    8: (22283, 8335, 4151, 1012, 223, 68),
}


def gain_curves():
    import math
    curves = [[32767] * 512]
    for k in range(1, 9):
        words = GAIN_CURVE_WORDS[k]
        c = [32767] * 3
        for i in range(3, 512):
            j = max(n for n in range(6) if GAIN_CURVE_AT[n] <= i)
            if GAIN_CURVE_AT[j] == i:
                c.append(words[j])
                continue
            x0, x1 = GAIN_CURVE_AT[j], GAIN_CURVE_AT[j + 1]
            y0, y1 = words[j], words[j + 1]
            t = (math.log(i) - math.log(x0)) / (math.log(x1) - math.log(x0))
            c.append(int(math.floor(math.exp(math.log(y0) + t * (math.log(y1) - math.log(y0))) + 0.5)))
        curves.append(c)
    curves.append([0] * 6 + [8192, 24575] + [32767] * 504)
    for k in range(1, 9):
        assert all(a >= b for a, b in zip(curves[k], curves[k][1:]))
        assert all(a >= b for a, b in zip(curves[k - 1], curves[k]))
        assert [curves[k][i] for i in GAIN_CURVE_AT] == list(GAIN_CURVE_WORDS[k])
    return [w for c in curves for w in c]


def fixed_words():
    words = gain_curves()
    assert len(words) == 5120
    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "up_tables.h"

// comp_gain_table (curves 0 to 9, 512 words each); the words after it are 0.
const int16_t up_tFixWords[UP_FIX_TABLE_SIZE] = {{
{int_rows(words, 16)}
}};
"""


# ---- Tables the algorithm families share ----

DLY50_TOP = [111, 122, 133, 144, 155, 171, 186, 202, 218, 233, 249, 265, 280, 296, 312, 328, 343, 359, 375, 390,
             406, 422, 437, 453, 469, 484, 500]
ATTACK = [32033, 32398, 32521, 32582, 32619, 32644, 32662, 32675, 32685, 32693, 32706, 32714, 32721, 32726, 32730,
          32735, 32739, 32743, 32746, 32749]
RELEASE = [32609, 32662, 32704, 32723, 32733, 32739, 32744, 32747, 32749, 32752, 32754, 32757, 32759, 32761, 32763,
           32766]
DST = [[0, 54, 53, 20, 43, 120], [8, 44, 45, 24, 41, 104]]
ASIM = [[(11, 64, 0, 0)] * 4,
        [(1, 64, 25, 0), (0, 64, 48, 0), (2, 76, 25, 0), (7, 76, 38, 0)],
        [(1, 64, 23, 0), (0, 64, 51, 0), (2, 69, 26, 0), (10, 58, 34, 19)],
        [(1, 64, 26, 0), (0, 64, 41, 0), (2, 76, 15, 0), (10, 76, 43, 20)]]


def depth(top, head, tail, bound):
    import math
    t = [int(math.floor(top * i / 127 + 0.5)) for i in range(128)]
    t[:8] = head
    t[124:] = tail
    assert all(abs(v - top * i / 127) <= bound for i, v in enumerate(t))
    assert all(a <= b for a, b in zip(t, t[1:]))
    return t


def family_tables():
    import math

    def rnd(x):
        return int(math.floor(x + 0.5))

    def floats(values, per=4):
        return "\n".join("   " + "".join(f" {v!r}f," for v in values[k:k + per]) for k in range(0, len(values), per))

    dly50 = list(range(101)) + DLY50_TOP
    assert len(dly50) == 128 and dly50[101] == 111 and dly50[127] == 500
    tri = depth(1025, [0, 8, 16, 23, 32, 39, 49, 56], [999, 1008, 1016, 1025], 3)
    sine = depth(657, [0, 5, 10, 15, 20, 25, 31, 36], [641, 646, 652, 657], 1)
    # Attack and release coefficients fall exponentially between their stated ends; an attack word keeps its
    # lowest bit clear, as the split into two words and back would leave it.
    atk = [2 * rnd(0.9396 * (0.0016 / 0.9396) ** (i / 127) * 2 ** 30) for i in range(128)]
    rel = [rnd(0.2774 * (0.00033 / 0.2774) ** (i / 127) * 2 ** 30) for i in range(128)]
    assert all(a > b for a, b in zip(atk, atk[1:])) and all(a > b for a, b in zip(rel, rel[1:]))
    sens = [(i / 127) ** 4 for i in range(128)]
    # The second sensitivity curve: x^4 / (1 + c x^8) keeps the small values and flattens to 0.7309 at the top.
    c = 1 / 0.7309 - 1
    sens2 = [(i / 127) ** 4 / (1 + c * (i / 127) ** 8) for i in range(127)] + [0.7309]
    assert all(a < b for a, b in zip(sens2, sens2[1:])) and abs(sens2[32] - sens[32]) < 1e-4
    adj = [round(i / 127, 3) for i in range(128)]
    # Curves of the dynamic filters: 1025 words from 0 to 65535, curve k a power (k + 1) / 4 of the position.
    dyna = [[rnd(65535 * (j / 1024) ** ((k + 1) / 4)) for j in range(1025)] for k in range(10)]
    dyna_text = "\n".join(f"const uint16_t up_tDynaEf{k}[1025] = {{\n{int_rows(dyna[k], 16)}\n}};" for k in range(10))
    asim_rows = ",\n".join("    {" + ", ".join("{" + ", ".join(str(v) for v in e) + "}" for e in row) + "}"
                           for row in ASIM)
    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "up_family_tables.h"

const uint16_t up_tDly50[128] = {{
{int_rows(dly50)}
}};
const uint16_t up_tTriDepthCh3[128] = {{
{int_rows(tri)}
}};
const uint16_t up_tSineDepthCh3[128] = {{
{int_rows(sine)}
}};
const uint32_t up_tEfAtk[128] = {{
{int_rows(atk, 8)}
}};
const uint32_t up_tEfRel[128] = {{
{int_rows(rel, 8)}
}};
const float up_tDynaEfSens[128] = {{
{floats(sens)}
}};
const float up_tDynaEfSens2[128] = {{
{floats(sens2)}
}};
const float up_tDynaEfAdj[128] = {{
{floats(adj)}
}};
{dyna_text}
const uint16_t* const up_tDynaEf[10] = {{up_tDynaEf0, up_tDynaEf1, up_tDynaEf2, up_tDynaEf3, up_tDynaEf4,
                                        up_tDynaEf5, up_tDynaEf6, up_tDynaEf7, up_tDynaEf8, up_tDynaEf9}};
const uint8_t up_tb_dst[12] = {{
{int_rows(DST[0] + DST[1])}
}};
const UP_AsimFilter up_tb_asim[4][4] = {{
{asim_rows},
}};
const int16_t up_tAttack[20] = {{
{int_rows(ATTACK, 10)}
}};
const uint16_t up_tRelease[16] = {{
{int_rows(RELEASE, 8)}
}};
"""


# --- Reverb design tables -----------------------------------------------------------------------------------------

# Rows of the comb gain table (index: loop gain, input gain) that the table passes through exactly.
REV_GAIN_ROWS = {0: (23, 6689), 16: (725, 6687), 32: (4462, 6626), 48: (11542, 6260), 64: (18981, 5452),
                 72: (22075, 4943), 76: (23418, 4679), 80: (24624, 4413), 83: (25442, 4215), 96: (28217, 3401),
                 112: (30302, 2546), 128: (31453, 1876), 160: (32403, 996), 192: (32668, 523), 224: (32740, 274),
                 255: (32760, 146)}
REV_GAIN2_ROWS = {79: 1, 96: 144, 112: 1379, 128: 4488, 144: 8320, 148: 9207, 160: 11492, 176: 13609, 192: 14867,
                  208: 15572, 224: 15954, 240: 16157, 255: 16260}
# Room-simulation comb class and loop time (10 us units) by room dimension. The loop times at 67 and 103 are
# those whose combs, placed end to end at 44.1 kHz with every dimension at its maximum, give the layout rows.
RSIM_CODE = {0: 161, 1: 149, 10: 116, 37: 86, 73: 70, 104: 60, 134: 51, 199: 30}
RSIM_DLY = {0: 145, 1: 232, 10: 901, 37: 2965, 67: 5377, 73: 5872, 103: 8690, 104: 8779, 134: 12383, 199: 29069}
ER_ROW0 = [(0, 255), (110, 122), (180, 93), (260, 83), (550, -95), (610, 68), (670, 63), (850, 100), (1060, -83),
           (1170, 70), (1410, -60), (1580, 79), (1760, 68), (2010, 59), (2270, -62), (2640, 58), (2840, 56),
           (3080, -53)]
ER_ROW1 = [(0, 255), (220, 132), (460, 108), (730, -100), (1100, 92), (1580, -88), (1970, -84), (2430, 78),
           (2700, -74), (3210, 70), (3700, 66), (4470, 64), (4850, -60), (5120, 62), (5620, 60), (6030, 58),
           (6780, 56), (7710, 54)]
# Rows 2-9 stretch row 0 or row 1 in time and shift its classes: (source row, time factor, class shift).
ER_SHAPES = {2: (0, 1.5, 0), 3: (1, 0.8, -8), 4: (0, 2.5, 10), 5: (1, 1.2, -16), 6: (0, 3.0, -30), 7: (1, 1.6, -20),
             8: (1, 1.46433, 16), 9: (0, 0.6, 20)}


def rev_gain_rows():
    import math
    out = []
    for i in range(256):
        if i in REV_GAIN_ROWS:
            out.append(REV_GAIN_ROWS[i])
            continue
        level = 63.24 * 2 ** (-i / 17.125)
        g = round(32768 * 10 ** (-level / 20))
        g = max(g, out[-1][0]) if out else g
        ig = round(6689 * math.sqrt(max(0.0, 1 - (g / 32768) ** 2)))
        out.append((g, ig))
    # Monotone through the rows: a rounded entry never passes the next given row.
    keys = sorted(REV_GAIN_ROWS)
    for i in range(256):
        nxt = min(k for k in keys if k >= i)
        g, ig = out[i]
        out[i] = (min(g, REV_GAIN_ROWS[nxt][0]), max(ig, REV_GAIN_ROWS[nxt][1]))
    for i in range(256):
        g, ig = out[i]
        level = 63.24 * 2 ** (-i / 17.125)
        assert abs(g - 32768 * 10 ** (-level / 20)) <= 2, i
        assert abs(ig - 6689 * math.sqrt(1 - (g / 32768) ** 2)) <= 4, i
        if i:
            assert g >= out[i - 1][0] and ig <= out[i - 1][1], i
    return out


def rev_gain2_rows():
    out = []
    for i in range(256):
        if i <= 78:
            v = 0
        elif i in REV_GAIN2_ROWS:
            v = REV_GAIN2_ROWS[i]
        else:
            v = round(16384 * 10 ** (-2000 * 2 ** (-i / 17.125) / 20))
        out.append(v)
    keys = sorted(REV_GAIN2_ROWS)
    for i in range(79, 256):
        nxt = min(k for k in keys if k >= i)
        out[i] = min(max(out[i], out[i - 1]), REV_GAIN2_ROWS[nxt])
    for i in range(256):
        assert abs(out[i] - 16384 * 10 ** (-2000 * 2 ** (-i / 17.125) / 20)) <= 2, i
        assert i == 0 or out[i] >= out[i - 1]
    return out


def er_rows():
    rows = [ER_ROW0, ER_ROW1]
    for r in range(2, 10):
        src, factor, shift = ER_SHAPES[r]
        row = []
        for k, (t, c) in enumerate(rows[src]):
            t2 = min(11290, round(t * factor))
            if k == 0:
                c2 = 255
            elif c < 0:
                c2 = max(-116, min(-1, c - shift))
            else:
                c2 = max(1, min(255, c + shift))
            row.append((t2, c2))
        if r in (6, 7):
            row[15:] = [(row[14][0], 0)] * 3
        rows.append(row)
    for row in rows:
        assert len(row) == 18 and all(0 <= t <= 11290 and -116 <= c <= 255 for t, c in row)
    assert max(t for row in rows for t, _ in row) == 11290
    assert min(c for row in rows for _, c in row) == -116
    return rows


def reverb_tables():
    gains = rev_gain_rows()
    gains2 = rev_gain2_rows()
    code = piecewise(RSIM_CODE, 200)
    dly = piecewise(RSIM_DLY, 200)
    assert all(code[i] >= code[i + 1] for i in range(199)) and all(dly[i] <= dly[i + 1] for i in range(199))
    room = [int(1 + 199 * i / 127 + 0.5) for i in range(128)]
    times = list(range(3, 51)) + list(range(55, 101, 5)) + list(range(110, 201, 10)) + list(range(250, 951, 50))
    times = times + [990] + [0] * (128 - len(times) - 1)
    assert len(times) == 128 and times[83] == 990 and times[84] == 0 and room[6] == 10
    tc = ([0, 0, 18, 28, 35, 40, 45, 48, 52, 55, 57, 60, 62, 64, 66, 67, 69, 70, 72, 73, 74, 76, 77, 78, 79, 80, 81,
           82, 83, 84, 84, 85, 86, 87, 88, 88, 89, 90, 90, 91, 92, 92, 93, 93, 94, 94, 95, 96, 96, 97, 97, 99, 102,
           104, 105, 107, 109, 110, 112, 113, 114, 117, 119, 121, 123, 124, 126, 127, 129, 130, 131, 137, 141, 145,
           148, 151, 154, 156, 158, 160, 162, 164, 166, 167, 168, 170] + [171] * 14 + [0] * 12)
    quenby = [0, 4, 6, 8, 12] + [tc[i - 3] for i in range(5, 100)] + [0] * 12

    def ints(values):
        return "\n".join("   " + "".join(f" {v}," for v in values[k:k + 12]) for k in range(0, len(values), 12))

    def pairs(values, per):
        return "\n".join("   " + "".join(f" {{{a}, {b}}}," for a, b in values[k:k + per])
                         for k in range(0, len(values), per))

    er = ",\n".join("    {\n" + pairs(row, 6) + "\n    }" for row in er_rows())
    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "up_rev.h"

const UP_RevGain up_tRevGain[256] = {{
{pairs(gains, 6)}
}};
const uint16_t up_tRevGain2[256] = {{
{ints(gains2)}
}};
const uint8_t up_tRecTC_Quenby[112] = {{
{ints(quenby)}
}};
const uint8_t up_tRoom[128] = {{
{ints(room)}
}};
const uint16_t up_tRevT[128] = {{
{ints(times)}
}};
const uint8_t up_tRsimCode[200] = {{
{ints(code)}
}};
const uint16_t up_tRsimDly[200] = {{
{ints(dly)}
}};
const int16_t up_tEr[10][18][2] = {{
{er},
}};
"""


# ---- The vintage flanger's tables ----
#
# The sweep curve (position -> delay word, the delay is word / 8 frames): about 1 per entry up to entry 100, then
# exponential between the stated rows, then linear to the end. The LFO frequency word by speed: 32 per step up to
# 63, then exponential between the stated rows. The smoothed triangle's smoothing word follows that frequency
# (a power of it) from 5 at speed 26 to 128 at 127.

FLANG_ROWS = {0: 32, 100: 131, 400: 835, 700: 4795, 2143: 32748}
FLANG_MOD_ROWS = {63: 2016, 64: 2048, 86: 4095, 102: 8194, 116: 16898, 127: 30206}
HIGH_DUMP = [11830, 13101, 14508, 16067, 17793, 19725, 21910, 24410, 27358, 30942]
FEEL_CENTRE = [0, 16384, 23026, 26975, 29324, 30720, 31550, 32044, 32337, 32512, 32616]
FEEL_AMOUNT = [0, 12288, 7306, 4344, 2583, 1536, 913, 543, 323, 192, 114]


def geometric(rows, lo, hi):
    """Entries lo to hi exponential between the rows that lie there (each row met exactly)."""
    import math
    keys = sorted(k for k in rows if lo <= k <= hi)
    out = []
    for i in range(lo, hi + 1):
        a = max(k for k in keys if k <= i)
        b = min(k for k in keys if k >= i)
        if a == b:
            out.append(rows[a])
        else:
            t = (i - a) / (b - a)
            out.append(int(math.floor(rows[a] * (rows[b] / rows[a]) ** t + 0.5)))
    return out


def vintage_flanger_tables():
    import math

    def rnd(x):
        return int(math.floor(x + 0.5))

    flang = ([rnd(32 + 99 * i / 100) for i in range(100)] + geometric(FLANG_ROWS, 100, 700)
             + [rnd(4795 + (32748 - 4795) * (i - 700) / 1443) for i in range(701, 2144)])
    assert len(flang) == 2144 and flang[0] == 32 and flang[100] == 131 and flang[400] == 835
    assert flang[700] == 4795 and flang[2143] == 32748
    assert all(a <= b for a, b in zip(flang, flang[1:]))
    freq = piecewise({0: 0, 1: 31, 63: 2016}, 64)[:63] + geometric(FLANG_MOD_ROWS, 63, 127)
    assert len(freq) == 128 and freq[:4] == [0, 31, 63, 95] and freq[63] == 2016 and freq[127] == 30206
    assert all(a < b for a, b in zip(freq, freq[1:]))
    alpha = math.log(128 / 5) / math.log(freq[127] / freq[26])
    sine = [5] * 27 + [max(5, rnd(5 * (freq[i] / freq[26]) ** alpha)) for i in range(27, 128)]
    assert sine[26] == 5 and sine[127] == 128 and all(a <= b for a, b in zip(sine, sine[1:]))
    exp = [rnd(32768 * 2 ** (-(i + 1) / 1024)) for i in range(1024)]
    assert exp[1023] == 16384
    level = [rnd(i * 32767 / 100) for i in range(101)]
    assert level[1] == 328 and level[2] == 655 and level[100] == 32767
    phase = [-32768 + 4096 * i for i in range(16)] + [32767]
    return f"""// Written by tools/effects_tables.py; edit the generator, not this file.
#include "u5m_vflg.h"

const int16_t flang_table[2144] = {{
{int_rows(flang, 16)}
}};
const uint16_t FlangModFreq[128] = {{
{int_rows(freq, 16)}
}};
const uint16_t FlngSineLpfCoef[128] = {{
{int_rows(sine, 16)}
}};
const uint16_t EfExptbl[1024] = {{
{int_rows(exp, 16)}
}};
const uint16_t LevelConvertNorm[101] = {{
{int_rows(level, 16)}
}};
const int16_t vflg_phase_table[17] = {{
{int_rows(phase, 16)}
}};
const uint16_t HighDumpTable[10] = {{
{int_rows(HIGH_DUMP, 16)}
}};
const uint16_t FlangFeelCntTbl[11] = {{
{int_rows(FEEL_CENTRE, 16)}
}};
const uint16_t FlangFeelAmpTbl[11] = {{
{int_rows(FEEL_AMOUNT, 16)}
}};
"""


if __name__ == "__main__":
    main()
