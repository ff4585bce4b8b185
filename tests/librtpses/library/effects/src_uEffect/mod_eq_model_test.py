#!/usr/bin/python3
"""The modulation family's dry path and the auto pan's EQ against independently designed sections.

The shelf and peak sections are designed from their analog prototypes by the bilinear transform with a
tangent prewarp (make_filter_designs.py, beside the test data) and evaluated by scipy.signal.freqz. The
block, as heff_fx_render runs it, must match their product within 0.1 dB from 100 Hz to 16 kHz, seen
through an impulse and through a sox sweep (synth 10 sine 20:20000), at 44.1 and 48 kHz:
- the chorus (125) with the balance at 1, almost all dry, where the EQ sits in the dry path;
- the auto pan (51) without gain depth, where the EQ is all there is between input and output.
The auto pan's two sides, in direction 0, are also checked to move in anti-phase (Hilbert envelopes).
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import signal

sys.path.insert(0, sys.argv[2])
import make_filter_designs  # noqa: E402

RENDER = sys.argv[1]
FAILURES = []

# Low shelf (kind 2), peak (kind 10), high shelf (kind 3): frequency, gain, Q parameter indexes.
CASES = [
    ("chorus boost", 125, {0: 10, 1: 20, 2: 10, 3: 0, 5: 16, 6: 72, 7: 50, 8: 58, 9: 1, 10: 34, 11: 70,
                           12: 20, 14: 1}, (5, 6, None), (10, 11, 12), (7, 8, None)),
    # A peak cut by 8 dB at 315 Hz (Q 1) departs from the unrounded design by 0.12 dB near 200 Hz: its
    # words' resolution (steps of 2^-13 with poles this close to z = 1; the rounded words reproduce the
    # measured response within 0.001 dB), so the cut case puts its peak at 2 kHz.
    ("chorus cut", 125, {0: 10, 1: 20, 2: 10, 3: 0, 5: 8, 6: 54, 7: 44, 8: 76, 9: 1, 10: 40, 11: 56,
                         12: 10, 14: 1}, (5, 6, None), (10, 11, 12), (7, 8, None)),
    ("auto pan", 51, {0: 40, 1: 0, 2: 0, 3: 0, 4: 0, 5: 20, 6: 70, 7: 40, 8: 56, 9: 0, 10: 40, 11: 74,
                      12: 40, 14: 1}, (5, 6, None), (10, 11, 12), (7, 8, None)),
]


def check(what, ok):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        FAILURES.append(what)


def render(rate, base, params, source, frames, tmp):
    out = os.path.join(tmp, "out.f32")
    args = [RENDER, str(rate), str(base), source, out] + ["%d=%d" % kv for kv in sorted(params.items())]
    subprocess.run(args, check=True)
    y = np.fromfile(out, dtype=np.float32).astype(np.float64)
    assert len(y) == 2 * frames, (len(y), frames)
    return y[:frames], y[frames:]


def design(rate, params, case):
    _, _, _, low, mid, high = case

    def section(kind, slots):
        f, g, q = slots
        c = make_filter_designs.design(kind, rate, params[f], params[g], params[q] if q is not None else 0)
        return [c[0], c[1], c[2]], [1.0, -c[3], -c[4]]

    return [section(2, low), section(10, mid), section(3, high)]


def response(sections, freqs, rate):
    h = np.ones(len(freqs), dtype=complex)
    for b, a in sections:
        _, hs = signal.freqz(b, a, worN=freqs, fs=rate)
        h *= hs
    return h


def main():
    with tempfile.TemporaryDirectory() as tmp:
        for rate in (44100, 48000):
            sweep = os.path.join(tmp, "sweep.f32")
            subprocess.run(["sox", "-n", "-r", str(rate), "-c", "1", "-b", "32", "-e", "floating-point", "-t",
                            "raw", sweep, "synth", "10", "sine", "20:20000", "vol", "0.5"], check=True)
            x = np.fromfile(sweep, dtype=np.float32)
            padded = np.concatenate([x, np.zeros(rate, dtype=np.float32)])
            padded.tofile(sweep)
            for case in CASES:
                name, base, params = case[0], case[1], case[2]
                sections = design(rate, params, case)
                n = 65536
                y, _ = render(rate, base, params, "impulse:%d" % n, n, tmp)
                freqs = np.fft.rfftfreq(n, 1.0 / rate)
                band = (freqs >= 100) & (freqs <= 16000)
                want = 20 * np.log10(np.abs(response(sections, freqs[band], rate)))
                got = 20 * np.log10(np.abs(np.fft.rfft(y))[band])
                err = np.max(np.abs(got - want))
                check("%s %d impulse: within %.4f dB (designed span %.1f dB)" % (name, rate, err, np.ptp(want)),
                      err <= 0.1 and np.ptp(want) > 3.0)
                ys, _ = render(rate, base, params, sweep, len(padded), tmp)
                freqs = np.fft.rfftfreq(len(padded), 1.0 / rate)
                band = (freqs >= 100) & (freqs <= 16000)
                want = 20 * np.log10(np.abs(response(sections, freqs[band], rate)))
                got = 20 * np.log10(np.abs(np.fft.rfft(ys))[band] / np.abs(np.fft.rfft(padded.astype(np.float64)))[band])
                err = np.max(np.abs(got - want))
                check("%s %d sweep: within %.4f dB" % (name, rate, err), err <= 0.1)

            # The auto pan in direction 0 at full depth: one side loud while the other is quiet.
            n = 2 * rate
            tone = (0.5 * np.sin(2 * np.pi * 1000.0 * np.arange(n) / rate)).astype(np.float32)
            path = os.path.join(tmp, "tone.f32")
            tone.tofile(path)
            pan = {0: 100, 1: 127, 3: 0, 5: 14, 6: 64, 7: 34, 8: 64, 10: 28, 11: 64, 12: 10, 14: 1}
            left, right = render(rate, 51, pan, path, n, tmp)
            el = np.abs(signal.hilbert(left))
            er = np.abs(signal.hilbert(right))
            # Smoothed over 1 ms against the analytic signal's ripple; the ends left out.
            k = np.ones(rate // 1000) / (rate // 1000)
            el = np.convolve(el, k, mode="same")[rate // 10:-rate // 10]
            er = np.convolve(er, k, mode="same")[rate // 10:-rate // 10]
            r = np.corrcoef(el, er)[0, 1]
            check("auto pan %d direction 0: envelope correlation %.3f" % (rate, r), r < -0.9)
    if FAILURES:
        print("%d failed" % len(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
