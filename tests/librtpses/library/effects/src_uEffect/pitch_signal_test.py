#!/usr/bin/python3
"""The pitch family heard end to end through veltrano-fxrender (sox makes the inputs, numpy measures).

- Pitch change (154, all wet, +12 semitones, fine and feedback centred) turns a 1 kHz sine into 2 kHz within
  1 % (Hann-windowed FFT peak) at 44.1 and at 48 kHz; sox's own `pitch 1200` lands within 1 % too, as a
  cross-check of the measurement.
- The vocal canceller (158, low cut 0, high cut off) with the same sine on both channels leaves 1 kHz at
  least 30 dB down.
- The three-band equaliser (156, stereo) answers an impulse as the product of its four designed sections
  (make_filter_designs.py beside the test data, evaluated by scipy.signal.freqz) within 0.1 dB from 100 Hz
  to 16 kHz, at both rates.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np
import scipy.io.wavfile as wavfile
from scipy import signal

from signal_checks import check, finish, read_wav as read

TOOL = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import make_filter_designs  # noqa: E402


def render(folder, name, source, args):
    out = os.path.join(folder, name + ".wav")
    subprocess.run([TOOL, source, out] + args, check=True)
    return read(out)


def sine(folder, rate, seconds=3):
    path = os.path.join(folder, "sine%d.wav" % rate)
    subprocess.run(["sox", "-n", "-r", str(rate), "-c", "2", "-b", "16", path, "synth", str(seconds), "sine",
                    "1000", "vol", "0.5"], check=True)
    return path


def peak(x, rate):
    """The strongest frequency of the Hann-windowed signal after its first second."""
    seg = x[rate:] * np.hanning(len(x) - rate)
    n = 1 << 20
    return np.fft.rfftfreq(n, 1.0 / rate)[np.argmax(np.abs(np.fft.rfft(seg, n)))]


def tone_power(x, rate, f):
    seg = x[rate:] * np.hanning(len(x) - rate)
    spectrum = np.abs(np.fft.rfft(seg)) ** 2
    freqs = np.fft.rfftfreq(len(seg), 1.0 / rate)
    return spectrum[np.abs(freqs - f) <= 20.0].sum()


def three_band_sections(rate, u):
    low = (u[0] - 64) >> 1
    designs = [(2, u[5], 64 + low, 0), (2, u[5], u[0] - low, 0), (10, u[1], u[2], u[3]), (7, u[6], u[4], 0)]
    sections = []
    for kind, f, g, q in designs:
        c = make_filter_designs.design(kind, rate, f, g, q)
        sections.append(([c[0], c[1], c[2]], [1.0, -c[3], -c[4]]))
    return sections


def main():
    with tempfile.TemporaryDirectory() as folder:
        for rate in (44100, 48000):
            source = sine(folder, rate)
            got_rate, y = render(folder, "pitch%d" % rate, source, ["--key", "80:1", "--user", "0=76",
                                                                     "--user", "2=64", "--user", "3=64",
                                                                     "--user", "4=64", "--user", "9=127"])
            assert got_rate == rate
            for side in (0, 1):
                f = peak(y[:, side], rate)
                check(abs(f - 2000.0) <= 20.0, "154 at %d Hz, side %d: 1 kHz plays at %.1f Hz" % (rate, side, f))
            shifted = os.path.join(folder, "sox%d.wav" % rate)
            subprocess.run(["sox", source, shifted, "pitch", "1200"], check=True)
            _, s = read(shifted)
            f = peak(s[:, 0], rate)
            check(abs(f - 2000.0) <= 20.0, "sox pitch 1200 at %d Hz: %.1f Hz" % (rate, f))

            _, x = read(source)
            _, y = render(folder, "cancel%d" % rate, source, ["--key", "85:0", "--user", "10=0", "--user",
                                                              "11=26"])
            for side in (0, 1):
                drop = 10.0 * np.log10(tone_power(x[:, side], rate, 1000.0) /
                                       max(tone_power(y[:, side], rate, 1000.0), 1e-30))
                check(drop >= 30.0, "158 at %d Hz, side %d: 1 kHz %.1f dB down" % (rate, side, drop))

            u = {0: 70, 1: 30, 2: 58, 3: 10, 4: 72, 5: 14, 6: 50, 14: 1}
            n = 65536
            impulse = np.zeros((n, 2), dtype=np.float32)
            impulse[0, :] = 0.5
            path = os.path.join(folder, "impulse%d.wav" % rate)
            wavfile.write(path, rate, impulse)
            args = ["--key", "76:0"]
            for k, v in sorted(u.items()):
                args += ["--user", "%d=%d" % (k, v)]
            _, y = render(folder, "eq%d" % rate, path, args)
            freqs = np.fft.rfftfreq(n, 1.0 / rate)
            band = (freqs >= 100.0) & (freqs <= 16000.0)
            want = np.ones(band.sum(), dtype=complex)
            for b, a in three_band_sections(rate, u):
                want *= signal.freqz(b, a, worN=freqs[band], fs=rate)[1]
            want_db = 20.0 * np.log10(np.abs(want))
            for side in (0, 1):
                got_db = 20.0 * np.log10(np.abs(np.fft.rfft(y[:, side] / 0.5))[band])
                err = np.max(np.abs(got_db - want_db))
                check(err <= 0.1 and np.ptp(want_db) > 6.0,
                      "156 at %d Hz, side %d: within %.4f dB of the design (span %.1f dB)" %
                      (rate, side, err, np.ptp(want_db)))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
