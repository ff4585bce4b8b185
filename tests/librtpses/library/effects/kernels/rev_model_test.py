#!/usr/bin/python3
"""The reverb's impulse response against an independent model of its network.

The model is the reverb's per-sample network written from its description: it takes the register words
and addresses the reverb-3 algorithm sent to the engine's core (as heff_rev_render writes them) and
computes the response to the same impulse (left 1, right 0.5) in double precision. The core's output
must equal it sample by sample within 1e-5 over two seconds, at 44.1 and 48 kHz.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

Q15 = {0, 1, 2, 3, 34, 35, 42, 43, 44, 45, 46, 47, 48, 55, 56, 60, 61, 62, 63, 64, 76, 77, 88, 89, 90, 92, 93, 94,
       95}
Q13 = {11, 12, 13}
IGNORED = {57, 58, 59, 65, 70, 71, 82, 83, 91}
SIZE = 131072


def registers(words):
    c = []
    for r, w in enumerate(words):
        scale = 0.0 if r in IGNORED else 1.0 if r in Q15 else 4.0 if r in Q13 else 2.0
        c.append(float(w) / 32768.0 * scale)
    return c


def model(words, adrs, n):
    c = registers(words)
    a = {3 * s: int(v) for s, v in enumerate(adrs)}
    send_l, send_r = c[0] * c[2] * 8, c[1] * c[3] * 8
    dry_l, wet_l = c[0] * c[76] * c[94] * 64, c[94] * c[77] * 16
    dry_r, wet_r = c[1] * c[88] * c[95] * 64, c[95] * c[89] * 16
    m = [0.0] * SIZE
    mask = SIZE - 1
    p = 0
    f1x = f1y = f2x = f2y = 0.0
    shelf_t = shelf_u = 0.0
    # Combs k = 0..3: (read, write, left tap, right tap), input gain, loop gain, stage 1 and stage 2 words.
    comb_regs = [(9, 36, 27, 51, 34, 35, (22, 23, 24), (26, 25, 27)),
                 (12, 45, 30, 54, 42, 43, (28, 29, 30), (32, 31, 33)),
                 (15, 66, 33, 57, 55, 56, (36, 37, 38), (40, 39, 41)),
                 (42, 93, 39, 60, 92, 93, (49, 50, 51), (53, 52, 54))]
    prev_x = [0.0] * 4
    prev_s1 = [0.0] * 4
    prev_s2 = [0.0] * 4
    out_l = np.zeros(n)
    out_r = np.zeros(n)
    for i in range(n):
        in_l = 1.0 if i == 0 else 0.0
        in_r = 0.5 if i == 0 else 0.0
        x = in_l * send_l + in_r * send_r
        y = c[5] * x + c[4] * f1x + c[6] * f1y
        f1x, f1y = x, y
        x = y
        y = c[8] * x + c[7] * f2x + c[9] * f2y
        f2x, f2y = x, y
        x = y

        def cell(addr):
            return (addr + p) & mask

        t = m[cell(a[0])]
        m[cell(a[90])] = c[90] * t + x
        t = t * c[10]
        u = c[12] * t + c[11] * shelf_t + c[13] * shelf_u
        shelf_t, shelf_u = t, u
        r = m[cell(a[3])]
        m[cell(a[18])] = c[17] * u + c[16] * r
        v = c[15] * u + c[14] * r
        r = m[cell(a[6])]
        m[cell(a[21])] = c[21] * v + c[20] * r
        comb_in = c[19] * v + c[18] * r
        reads = [m[cell(a[k[0]])] for k in comb_regs]
        for k, (_, write, _, _, gin, gloop, st1, st2) in enumerate(comb_regs):
            s1 = c[st1[0]] * reads[k] + c[st1[1]] * prev_x[k] + c[st1[2]] * prev_s1[k]
            s2 = c[st2[0]] * s1 + c[st2[1]] * prev_s1[k] + c[st2[2]] * prev_s2[k]
            prev_x[k], prev_s1[k], prev_s2[k] = reads[k], s1, s2
        for k, (_, write, _, _, gin, gloop, _, _) in enumerate(comb_regs):
            m[cell(a[write])] = c[gin] * comb_in + c[gloop] * prev_s2[k]
        left = c[44] * m[cell(a[24])]
        right = c[60] * m[cell(a[48])]
        for k, (_, _, lt, rt, _, _, _, _) in enumerate(comb_regs):
            left += c[45 + k] * m[cell(a[lt])]
            right += c[61 + k] * m[cell(a[rt])]
        # All-passes 3 and 5, then 4 and 6: (read, write, in->out, read->out, in->write, read->write).
        for (ra, wa, io, ro, iw, rw), (rb, wb, io2, ro2, iw2, rw2) in (
                ((63, 72, 66, 67, 68, 69), (75, 84, 78, 79, 80, 81)),
                ((69, 78, 72, 73, 74, 75), (81, 87, 84, 85, 86, 87))):
            r3 = m[cell(a[ra])]
            r5 = m[cell(a[rb])]
            m[cell(a[wa])] = c[iw] * left + c[rw] * r3
            m[cell(a[wb])] = c[iw2] * right + c[rw2] * r5
            left = c[io] * left + c[ro] * r3
            right = c[io2] * right + c[ro2] * r5
        out_l[i] = in_l * dry_l + left * wet_l
        out_r[i] = in_r * dry_r + right * wet_r
        p = (p - 1) & mask
    return out_l, out_r


def check(render, rate, amount, first_left, first_right):
    n = 2 * rate
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "reverb.bin")
        subprocess.run([render, str(rate), str(amount), str(n), path], check=True)
        data = open(path, "rb").read()
    words = np.frombuffer(data, dtype="<i2", count=96)
    adrs = np.frombuffer(data, dtype="<u4", count=32, offset=192)
    core = np.frombuffer(data, dtype="<f4", offset=320).reshape(2, n).astype(np.float64)
    left, right = model(words, adrs, n)
    worst = max(np.max(np.abs(core[0] - left)), np.max(np.abs(core[1] - right)))
    wet = core[0][1:]
    first = [int(np.flatnonzero(ch[1:])[0]) + 1 for ch in (core[0], core[1])]
    tail = float(np.sqrt(np.mean(core[0][rate // 2:rate] ** 2)))
    print(f"rate {rate} amount {amount}: largest difference {worst:.3g}, first wet sample left {first[0]} "
          f"right {first[1]}, tail rms 0.5-1 s {tail:.3g}")
    assert worst <= 1e-5, worst
    assert first == [first_left, first_right], first
    assert np.max(np.abs(wet)) > 0.01 and tail > 1e-4, "the response carries no reverb"


def main():
    render = sys.argv[1]
    check(render, 44100, 64, 560, 687)
    check(render, 48000, 64, 609, 747)
    check(render, 44100, 127, 560, 687)


if __name__ == "__main__":
    main()
