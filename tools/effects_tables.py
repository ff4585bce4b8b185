#!/usr/bin/env python3
"""Writes the effect engine's constant tables that are known only by their shape and landmarks.

Run from the repository root: tools/effects_tables.py. The output is committed; a change here is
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


if __name__ == "__main__":
    main()
