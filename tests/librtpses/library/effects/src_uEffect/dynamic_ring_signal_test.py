#!/usr/bin/python3
"""The dynamic ring modulator's envelope carrier heard through veltrano-fxrender (sox sines, numpy FFT).

A 440 Hz sine at a loud (-6 dBFS) and a quiet (-34 dBFS) level, all wet, the band limit open; the carrier
is read from the output's two strongest lines, 440 + f_c and |440 - f_c| (Hann-windowed FFT):
- upper range (hidden 3) below the lower one (hidden 4): a fixed carrier at the lower value,
  f_L = trunc(8 x 258.00787) x rate / 65536, at both levels, each line within 1 % and 440 Hz at least
  40 dB down;
- range 4 to 40, direction 0: the quiet input's carrier lies in the range near its lower end and the loud
  input's at least twice as high; direction 1 turns this over: the quiet input's carrier near the upper
  end, the loud input's at most 0.8 of it.
At 44.1 and 48 kHz.
"""

import os
import subprocess
import sys
import tempfile

import numpy as np

from signal_checks import check, finish, read_wav

TOOL = sys.argv[1]


def range_hz(value, rate):
    return int(value * 258.00787) * rate / 65536.0


def lines(path, rate):
    """The two strongest lines (at least 30 Hz apart) after the first second, and 440 Hz against them."""
    got_rate, x = read_wav(path)
    assert got_rate == rate
    seg = x[rate:, 0]
    seg = seg * np.hanning(len(seg))
    n = 1 << 19
    spectrum = np.abs(np.fft.rfft(seg, n))
    freqs = np.fft.rfftfreq(n, 1.0 / rate)
    found = []
    for i in np.argsort(spectrum)[::-1]:
        if all(abs(freqs[i] - f) > 30.0 for f, _ in found):
            found.append((freqs[i], spectrum[i]))
        if len(found) == 2:
            break
    direct = spectrum[np.argmin(np.abs(freqs - 440.0))]
    return sorted(f for f, _ in found), 20.0 * np.log10(direct / min(s for _, s in found))


def carrier(path, rate):
    found, _ = lines(path, rate)
    return found[1] - 440.0  # the sum line is the higher one


def main():
    with tempfile.TemporaryDirectory() as folder:
        for rate in (44100, 48000):
            sources = {}
            for name, volume in (("loud", "0.5"), ("quiet", "0.02")):
                sources[name] = os.path.join(folder, "%s%d.wav" % (name, rate))
                subprocess.run(["sox", "-n", "-r", str(rate), "-c", "2", "-b", "16", sources[name], "synth", "3",
                                "sine", "440", "vol", volume], check=True)

            def render(name, level, extra):
                out = os.path.join(folder, "%s_%s_%d.wav" % (name, level, rate))
                subprocess.run([TOOL, sources[level], out, "--key", "112:0", "--user", "9=127", "--user", "1=0",
                                "--user", "2=60"] + extra, check=True)
                return out

            fixed = range_hz(8, rate)
            for level in ("loud", "quiet"):
                found, direct = lines(render("fixed", level, ["--hidden", "3=4", "--hidden", "4=8"]), rate)
                want = sorted([abs(440.0 - fixed), 440.0 + fixed])
                ok = all(abs(f - w) <= 0.01 * w for f, w in zip(found, want)) and direct <= -40.0
                check(ok, "200 at %d Hz, %s, upper below lower: lines %.1f / %.1f Hz (carrier %.1f Hz), 440 Hz "
                      "%.1f dB" % (rate, level, found[0], found[1], fixed, direct))

            low, high = range_hz(4, rate), range_hz(40, rate)
            sweep = ["--hidden", "3=40", "--hidden", "4=4"]
            quiet = carrier(render("rising", "quiet", sweep), rate)
            loud = carrier(render("rising", "loud", sweep), rate)
            check(low * 0.99 <= quiet <= low + 0.25 * (high - low) and 2.0 * quiet <= loud <= high * 1.01,
                  "200 at %d Hz, direction 0: carrier %.1f Hz quiet, %.1f Hz loud (range %.1f to %.1f Hz)" %
                  (rate, quiet, loud, low, high))
            falling = sweep + ["--user", "6=1"]
            quiet = carrier(render("falling", "quiet", falling), rate)
            loud = carrier(render("falling", "loud", falling), rate)
            check(low * 0.99 <= loud <= 0.8 * quiet and high - 0.25 * (high - low) <= quiet <= high * 1.01,
                  "200 at %d Hz, direction 1: carrier %.1f Hz quiet, %.1f Hz loud" % (rate, quiet, loud))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
