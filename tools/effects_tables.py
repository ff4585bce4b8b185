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


def conversion_tables():
    import math

    def rnd(x):
        return int(math.floor(x + 0.5))

    pow_fil = [10 ** ((k - 24) / 20) for k in range(49)] + [0.0] * 3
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

const float up_tPowFil[52] = {{
{floats(pow_fil)}
}};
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


if __name__ == "__main__":
    main()
