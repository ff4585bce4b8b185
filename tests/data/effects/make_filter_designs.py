#!/usr/bin/python3
"""Writes filter_designs.txt: the effect filter designs made independently of our code.

Every kind is designed from its analog prototype by scipy.signal.bilinear, with the cutoff prewarped to
w = 2·fs·t, t = tan(pi·f/fs) held at 8 (and at 8 wherever f reaches fs/2), 0 for frequency indexes 61 to
63. The "freqz" rows quantise a few designs to words (round half away from zero) and give the gain of
those words' section at DC and at fs/2 by scipy.signal.freqz.

Run with Debian's interpreter (python3-scipy, python3-numpy), from this folder:
    /usr/bin/python3 make_filter_designs.py > filter_designs.txt
"""

import math
import sys
import warnings

import numpy as np
import scipy
from scipy import signal

FREQS = [20, 22, 25, 28, 32, 36, 40, 45, 50, 56, 63, 70, 80, 90, 100, 110, 125, 140, 160, 180, 200, 225,
         250, 280, 315, 355, 400, 450, 500, 560, 630, 700, 800, 900, 1000, 1100, 1200, 1400, 1600, 1800,
         2000, 2200, 2500, 2800, 3200, 3600, 4000, 4500, 5000, 5600, 6300, 7000, 8000, 9000, 10000, 11000,
         12000, 14000, 16000, 18000, 20000]
RATES = [11025, 22050, 25000, 32000, 44100, 48000, 50000]
QUALITY_KINDS = (4, 5, 8, 9, 10)
GAIN_KINDS = (0, 1, 2, 3, 4, 5, 6, 7, 10, 11)


def tangent(fs, index):
    if index >= len(FREQS):
        return 0.0
    f = FREQS[index]
    if 2 * f >= fs:
        return 8.0
    return min(math.tan(math.pi * f / fs), 8.0)


def prototype(kind, w, gain_index, quality):
    """Analog numerator and denominator (highest power of s first)."""
    db = gain_index - 64
    g = 10.0 ** (db / 20.0)
    boost = db >= 0
    m = 10.0 ** (abs(db) / 20.0)  # the boost of the same size, for the cut forms
    r = math.sqrt(m)
    Q = max(quality, 1) / 10.0
    if kind == 0:
        return [g * w], [1.0, w]
    if kind == 1:
        return [g, 0.0], [1.0, w]
    if kind == 2:
        return ([1.0, m * w], [1.0, w]) if boost else ([1.0, w], [1.0, m * w])
    if kind == 3:
        return ([m, w], [1.0, w]) if boost else ([1.0, w], [m, w])
    den = [1.0, w / Q, w * w]
    if kind == 4:
        return [g * w * w], den
    if kind == 5:
        return [g, 0.0, 0.0], den
    if kind == 6:
        num1, den1 = ([1.0, r * w], [1.0, w]) if boost else ([1.0, w], [1.0, r * w])
        return np.polymul(num1, num1), np.polymul(den1, den1)
    if kind == 7:
        num1, den1 = ([r, w], [1.0, w]) if boost else ([1.0, w], [r, w])
        return np.polymul(num1, num1), np.polymul(den1, den1)
    if kind == 8:
        return [w / Q, 0.0], den
    if kind == 9:
        return [1.0, 0.0, w * w], den
    if kind == 10:
        if boost:
            return [1.0, m * w / Q, w * w], den
        return den, [1.0, m * w / Q, w * w]
    if kind == 11:
        return [g], [1.0]
    raise ValueError(kind)


def design(kind, fs, freq_index, gain_index, quality):
    """{A0, A1, A2, B1, B2} of y = A0·x + A1·x1 + A2·x2 + B1·y1 + B2·y2."""
    w = 2.0 * fs * tangent(fs, freq_index)
    num, den = prototype(kind, w, gain_index, quality)
    b, a = signal.bilinear(num, den, fs=fs)
    b = list(b / a[0]) + [0.0] * 3
    a = list(a / a[0]) + [0.0] * 3
    return [b[0], b[1], b[2], -a[1], -a[2]]


def rows():
    for rate_class, fs in enumerate(RATES):
        for kind in range(12):
            quality = 7 if kind in QUALITY_KINDS else 0
            # Every frequency index, at the ends of the gain range in turn (each index meets the cut and
            # the boost form across the classes) ...
            if kind != 11:
                for f in range(64):
                    g = 64 if kind not in GAIN_KINDS else (40 if (f + rate_class) % 2 == 0 else 88)
                    yield kind, fs, f, g, quality
            # ... and every gain index at one frequency per class.
            if kind in GAIN_KINDS:
                for g in range(40, 89):
                    yield kind, fs, 40, g, quality
    # Qualities 0 and 1 both count as 1; a few more across the range.
    for fs in (44100, 48000):
        for kind in QUALITY_KINDS:
            for q in (0, 1, 2, 5, 10, 30, 127):
                for f in (12, 45):
                    yield kind, fs, f, 70, q


def words(coefficients, shift_a, shift_b):
    def one(c, shift):
        v = c * (32768 >> shift)
        r = math.trunc(v + math.copysign(0.5, v))
        return max(-32768, min(32767, r))
    return [one(c, shift_a) for c in coefficients[:3]] + [one(c, shift_b) for c in coefficients[3:]]


def main():
    # Sections with a zero cutoff (indexes 61 to 63) have an all-zero analog numerator or a pole at DC;
    # scipy warns that they are badly conditioned, which is what they are meant to be.
    warnings.simplefilter("ignore", signal.BadCoefficients)
    out = sys.stdout
    out.write("# Effect filter designs: made by make_filter_designs.py (scipy %s signal.bilinear from the "
              "analog prototypes, numpy %s).\n" % (scipy.__version__, np.__version__))
    out.write("# iir kind rate freq_index gain_index quality A0 A1 A2 B1 B2\n")
    for kind, fs, f, g, q in rows():
        c = design(kind, fs, f, g, q)
        out.write("iir %d %d %d %d %d %s\n" % (kind, fs, f, g, q, " ".join("%.8g" % v for v in c)))
    out.write("# freqz kind rate freq_index gain_index quality shift w_A0 w_A1 w_A2 w_B1 w_B2 |H(0)| |H(fs/2)|\n")
    for kind, fs, f, g, q, shift in ((4, 48000, 40, 70, 7, 1), (4, 44100, 30, 58, 10, 1), (0, 48000, 45, 64, 0, 1),
                                      (6, 48000, 20, 76, 0, 2), (9, 32000, 40, 64, 20, 1)):
        w = words(design(kind, fs, f, g, q), shift, shift)
        scale = 2.0 ** shift / 32768.0
        b = [w[0] * scale, w[1] * scale, w[2] * scale]
        a = [1.0, -w[3] * scale, -w[4] * scale]
        _, h = signal.freqz(b, a, worN=[0.0, math.pi])
        out.write("freqz %d %d %d %d %d %d %s %.9g %.9g\n" % (kind, fs, f, g, q, shift, " ".join(str(x) for x in w),
                                                             abs(h[0]), abs(h[1])))


if __name__ == "__main__":
    main()
