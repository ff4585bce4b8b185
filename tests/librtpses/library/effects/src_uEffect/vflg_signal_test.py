#!/usr/bin/python3
"""The vintage flanger heard end to end: white noise made by sox, rendered by veltrano-fxrender (key 104:0).

With the LFO stopped, no feedback and an even mix, the output's transfer function (scipy's cross and auto
spectra) is a comb whose notches lie rate / delay apart, the delay being the sweep curve's word / 8 frames at
the position 8 x P3, at 44.1 and 48 kHz alike (the same frames). With the LFO running, the delay (the
cross-correlation's peak over 20 ms windows) swings between the curve's ends at the position's depth, and it
comes back at the LFO's rate: FlangModFreq[P0] x rate / 2^25 Hz.
"""

import os
import re
import subprocess
import sys
import tempfile
import warnings

import numpy as np
import scipy.io.wavfile as wavfile
import scipy.signal as signal

FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        FAILURES.append(what)


def table(source, name):
    text = open(source).read()
    body = re.search(name + r"\[\d+\] = \{([^}]*)\}", text).group(1)
    return [int(v) for v in body.replace("\n", " ").split(",") if v.strip()]


def render(tool, folder, name, rate, args):
    out = os.path.join(folder, name + ".wav")
    subprocess.run([tool, os.path.join(folder, "in%d.wav" % rate), out, "--key", "104:0"] + args, check=True)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        r, y = wavfile.read(out)
        _, x = wavfile.read(os.path.join(folder, "in%d.wav" % rate))
    assert r == rate
    return x[:, 0].astype(float), y[:, 0].astype(float)


def notch_spacing(x, y, rate):
    """The median distance (Hz) between the notches of |H| below 8 kHz deeper than 8 dB under their
    neighbourhood's peak."""
    f, pxy = signal.csd(x, y, fs=rate, nperseg=8192)
    _, pxx = signal.welch(x, fs=rate, nperseg=8192)
    h = 20 * np.log10(np.abs(pxy / pxx) + 1e-12)
    band = f < 8000
    f, h = f[band], h[band]
    minima, _ = signal.find_peaks(-h, prominence=8)
    return np.median(np.diff(f[minima])) if len(minima) > 2 else 0.0


def delays(x, y, rate, window):
    """The wet delay (frames) of each window of `window` frames, from the correlation's largest magnitude."""
    out = []
    for start in range(rate, len(x) - window, window):
        seg = y[start:start + window]
        c = [abs(np.dot(seg, x[start - k:start - k + window])) for k in range(0, 300)]
        out.append(int(np.argmax(c)))
    return np.array(out)


def main():
    tool, source = sys.argv[1], sys.argv[2]
    curve = table(source, "flang_table")
    freq = table(source, "FlangModFreq")
    with tempfile.TemporaryDirectory() as folder:
        for rate in (44100, 48000):
            subprocess.run(["sox", "-R", "-n", "-r", str(rate), "-c", "2", "-b", "16",
                            os.path.join(folder, "in%d.wav" % rate), "synth", "4", "whitenoise", "vol", "0.4"],
                           check=True)
        # The comb: LFO stopped, depth 0, no feedback, dry and wet even, the feel's all-pass off.
        still = ["--user", "0=0", "--user", "1=0", "--user", "4=100", "--user", "9=64", "--user", "15=0",
                 "--user", "14=10"]
        for rate in (44100, 48000):
            for p3 in (20, 40):
                x, y = render(tool, folder, "comb%d_%d" % (rate, p3), rate, still + ["--user", "3=%d" % p3])
                # The all-pass at coefficient 0 adds its one frame.
                d = curve[8 * p3] / 8.0 + 1.0
                spacing = notch_spacing(x, y, rate)
                check(abs(spacing - rate / d) < 0.05 * rate / d,
                      "rate %d P3 %d: notches %.0f Hz apart, rate / delay %.0f Hz" % (rate, p3, spacing, rate / d))
        # The sweep: triangle at speed 40, depth 32 from the bottom of the curve, feedback off, all wet, the
        # all-pass a frame again.
        rate = 44100
        x, y = render(tool, folder, "sweep", rate, ["--user", "0=40", "--user", "1=32", "--user", "2=0",
                                                     "--user", "3=0", "--user", "4=100", "--user", "9=127",
                                                     "--user", "15=0"])
        d = delays(x, y, rate, 882)
        low, high = curve[0] / 8.0 + 1.0, curve[256] / 8.0 + 1.0
        check(abs(d.min() - low) <= 3 and abs(d.max() - high) <= 2,
              "the delay swings %d to %d frames, the curve's %.1f to %.1f" % (d.min(), d.max(), low, high))
        lfo = freq[40] * rate / 2.0 ** 25
        spectrum = np.abs(np.fft.rfft((d - d.mean()) * np.hanning(len(d)), 1 << 14))
        rates = np.fft.rfftfreq(1 << 14, 882.0 / rate)
        found = rates[1 + np.argmax(spectrum[1:])]
        check(abs(found - lfo) < 0.1 * lfo, "the delay returns at %.2f Hz, the LFO's %.2f Hz" % (found, lfo))
    if FAILURES:
        sys.exit(1)


if __name__ == "__main__":
    main()
