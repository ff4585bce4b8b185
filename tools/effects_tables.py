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
    rev = pathlib.Path(__file__).resolve().parent.parent / "librtpses/library/effects/algorithms/up_rev_tables.cpp"
    rev.write_text(reverb_tables())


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


if __name__ == "__main__":
    main()
