#!/usr/bin/python3
"""The early-reflection kernel's impulse response against an independent model of its network.

The model follows the network's per-sample order from its description, one-sample lags included: it takes
the register words and addresses heff_er_render loaded and computes the response to the same impulse
(left 1, right 0.5) in double precision. The kernel's output must equal it sample by sample within 1e-5,
for the words the early-reflection family sends for each of its seven types and for seven register sets
drawn from seeds, two of them with the channels' cross paths at 0.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

SIZE = 131072
IGNORED = {32, 35, 38, 39, 40, 41}
Q14 = set(range(4, 14)) | set(range(19, 32)) | {33, 34} | set(range(64, 72))
Q13 = set(range(14, 19))
ODD = [6, 9, 12, 15, 18, 21, 30, 39, 42]
EVEN = [51, 54, 57, 60, 69, 72, 75, 78, 81]


def registers(words):
    c = []
    for r, w in enumerate(words):
        scale = 0.0 if r in IGNORED else 4.0 if r in Q13 else 2.0 if r in Q14 else 1.0
        c.append(float(w) / 32768.0 * scale)
    return c


def biquad(c, first, xs):
    a1, a2, a0, b1, b2 = (c[first + k] for k in range(5))
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for x in xs:
        y = a0 * x + a1 * x1 + a2 * x2 + b1 * y1 + b2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return out


def model(words, slots, n):
    c = registers(words)
    a = {3 * s: int(v) for s, v in enumerate(slots)}
    in_l = [0.0] * n
    in_r = [0.0] * n
    in_l[0], in_r[0] = 1.0, 0.5
    mix = [in_l[i] * c[0] * c[2] * 8 + in_r[i] * c[1] * c[3] * 8 for i in range(n)]
    for first in (4, 9, 14):
        mix = biquad(c, first, mix)
    m = [0.0] * SIZE
    mask = SIZE - 1
    p = 0
    s1 = s2 = s3 = s4 = 0.0
    f = u1 = u2 = 0.0
    q_l = q_r = 0.0
    out_l = np.zeros(n)
    out_r = np.zeros(n)
    for i in range(n):
        def cell(reg):
            return (a[reg] + p) & mask

        x = mix[i]
        r = m[cell(0)]
        m[cell(24)] = c[22] * x + c[21] * r
        y1 = c[20] * x + c[19] * r
        r = m[cell(3)]
        m[cell(27)] = c[26] * y1 + c[25] * r
        y2 = c[24] * y1 + c[23] * r
        left = c[30] * s1 + c[31] * s2
        right = c[34] * s4 + c[33] * s3
        odd = [m[cell(t)] for t in ODD]
        even = [m[cell(t)] for t in EVEN]
        s1 = sum(c[42 + k] * odd[k] for k in range(9))
        s2 = sum(c[51 + k] * odd[k] for k in range(9))
        s4 = sum(c[78 + k] * even[k] for k in range(9))
        s3 = sum(c[87 + k] * even[k] for k in range(9))
        f = c[27] * u1 + c[28] * u2 + c[29] * f
        u2, u1 = u1, m[cell(87)]
        m[cell(63)] = min(max(c[36] * y2 + c[37] * f, -1.0), 32767.0 / 32768.0)
        q, q_l = q_l, m[cell(90)]
        m[cell(36)] = right
        r = m[cell(45)]
        pl = c[60] * left + c[61] * q
        m[cell(66)] = c[64] * pl + c[65] * r
        wet_l = c[66] * pl + c[67] * r
        q, q_r = q_r, m[cell(93)]
        m[cell(33)] = left
        r = m[cell(48)]
        pr = c[62] * right + c[63] * q
        m[cell(84)] = c[68] * pr + c[69] * r
        wet_r = c[70] * pr + c[71] * r
        out_l[i] = in_l[i] * c[0] * c[72] * c[76] * 64 + wet_l * c[73] * c[76] * 16
        out_r[i] = in_r[i] * c[1] * c[74] * c[77] * 64 + wet_r * c[75] * c[77] * 16
        p = (p - 1) & mask
    return out_l, out_r


def check(render, seed, crossing, n, name=None):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "er.bin")
        subprocess.run([render, str(seed), str(crossing), str(n), path], check=True)
        data = open(path, "rb").read()
    words = np.frombuffer(data, dtype="<i2", count=96)
    slots = np.frombuffer(data, dtype="<u4", count=32, offset=192)
    kernel = np.frombuffer(data, dtype="<f4", offset=320).reshape(2, n).astype(np.float64)
    left, right = model(words, slots, n)
    worst = max(np.max(np.abs(kernel[0] - left)), np.max(np.abs(kernel[1] - right)))
    wet = float(np.sqrt(np.mean(kernel[0][1:] ** 2 + kernel[1][1:] ** 2)))
    print(f"{name or f'seed {seed} crossing {crossing}'}: largest difference {worst:.3g}, wet rms {wet:.3g}")
    assert worst <= 1e-5, worst
    assert wet > 1e-4, "the response carries no reflections"


def main():
    render = sys.argv[1]
    for local_type in range(7):
        check(render, "type", local_type, 12000, f"local type {local_type}")
    for seed, crossing in ((1, 1), (2, 1), (3, 1), (4, 1), (5, 1), (6, 0), (7, 0)):
        check(render, seed, crossing, 12000)


if __name__ == "__main__":
    main()
