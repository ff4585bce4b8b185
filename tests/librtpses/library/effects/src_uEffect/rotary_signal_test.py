#!/usr/bin/python3
"""The rotary cabinets heard end to end: a 1 kHz sine made by sox, rendered by veltrano-fxrender.

The envelope (scipy.signal.hilbert) of the rotor band alone (balance 1) or the horn band alone (balance
127) must turn at the rate of the set speed index, within 2 %; the instantaneous frequency swings only
with a modulation depth; and after the slow-to-fast switch the envelope's rate climbs over the change time
(time x 100 ms) from the slow to the fast rate. The distortion-with-rotary types (90-95) turn their
envelope at the speed's rate or twice it (LFOs 1 and 3 run an octave up), and the pitch of the 1 kHz
fundamental (band-passed out of the distorted signal) swings only with a modulation depth.
"""

import os
import subprocess
import sys
import tempfile
import warnings

import numpy as np
import scipy.io.wavfile as wavfile
import scipy.signal as signal

RATE = 44100
# The rates of the speed indices used here (44.1 kHz).
HZ = {50: 2.103, 63: 2.650, 96: 8.411, 100: 9.757, 110: 16.15, 120: 27.59}

FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        FAILURES.append(what)


def render(tool, folder, name, args):
    out = os.path.join(folder, name + ".wav")
    subprocess.run([tool, os.path.join(folder, "in.wav"), out] + args, check=True)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        rate, x = wavfile.read(out)
    assert rate == RATE
    return x[:, 0].astype(float), x[:, 1].astype(float)


def envelope_rate(x, start, end):
    """The strongest rate (0.3 to 60 Hz) in the envelope of x between two times in seconds."""
    seg = x[int(start * RATE):int(end * RATE)]
    e = np.abs(signal.hilbert(seg))
    e = (e - e.mean()) * np.hanning(len(e))
    n = 1 << 22
    s = np.abs(np.fft.rfft(e, n))
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    band = (f > 0.3) & (f < 60.0)
    return f[band][np.argmax(s[band])]


def frequency_swing(x, fundamental_only=False):
    seg = x[RATE:13 * RATE]
    if fundamental_only:
        sos = signal.butter(4, [800.0, 1250.0], btype="bandpass", fs=RATE, output="sos")
        seg = signal.sosfiltfilt(sos, seg)
    phase = np.unwrap(np.angle(signal.hilbert(seg)))
    inst = np.diff(phase) * RATE / (2.0 * np.pi)
    return inst[2000:-2000].std()


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "2", "-b", "16", os.path.join(folder, "in.wav"),
                        "synth", "14", "sine", "1000", "vol", "0.5"], check=True)
        # (name, base, element, speed index, switch): the element's band alone at one of its speeds.
        cases = [("rotor_fast", 84, "rotor", 100, 1), ("rotor_slow", 84, "rotor", 63, 0),
                 ("horn_fast", 84, "horn", 110, 1), ("horn_slow", 84, "horn", 50, 0),
                 ("two_rotor_rotor", 85, "rotor", 96, 1), ("two_rotor_horn", 85, "horn", 120, 1)]
        for name, base, element, index, switch in cases:
            rotor = element == "rotor"
            speed = (2 if switch else 0) + (0 if rotor else 1)
            args = ["--base", str(base), "--user", "8=%d" % (1 if rotor else 127), "--user", "15=%d" % switch,
                    "--user", "%d=%d" % (speed, index), "--user", "%d=60" % (6 if rotor else 7)]
            left, right = render(tool, folder, name, args)
            for side, x in (("left", left), ("right", right)):
                rate = envelope_rate(x, 1.0, 13.0)
                check(abs(rate - HZ[index]) <= 0.02 * HZ[index],
                      "%s %s: envelope at %.3f Hz, speed %.3f Hz" % (name, side, rate, HZ[index]))
            check(frequency_swing(left) > 1.0, "%s: the pitch swings with depth 60" % name)

        left, _ = render(tool, folder, "still", ["--base", "84", "--user", "8=1", "--user", "15=1", "--user",
                                                 "2=100", "--user", "6=0"])
        check(frequency_swing(left) < 0.1, "depth 0: the pitch holds (%.4f Hz)" % frequency_swing(left))

        # Slow 63 to fast 100 with time 40: the switch at 2 s, the change over 4 s.
        left, _ = render(tool, folder, "ramp", ["--base", "84", "--user", "8=1", "--user", "0=63", "--user",
                                                "2=100", "--user", "4=40", "--user", "6=60", "--at",
                                                "%d:user:15=1" % (2 * RATE)])
        before = envelope_rate(left, 0.0, 2.0)
        during = envelope_rate(left, 3.0, 5.0)
        after = envelope_rate(left, 7.0, 13.0)
        check(abs(before - HZ[63]) <= 0.03 * HZ[63], "ramp: %.3f Hz before the switch" % before)
        check(HZ[63] * 1.2 < during < HZ[100] * 0.8, "ramp: %.3f Hz while the speed climbs" % during)
        check(abs(after - HZ[100]) <= 0.02 * HZ[100], "ramp: %.3f Hz once the change is over" % after)

        # The distortion-with-rotary types from their presets, without drive, at speed 100; the two-way
        # ones with one band alone.
        for name, key, extra in (("distortion_rotary", "69:1", ["--user", "9=127"]),
                                 ("overdrive_rotary", "69:2", ["--user", "9=127"]),
                                 ("amp_rotary", "69:3", ["--user", "9=127"]),
                                 ("distortion_two_way_rotor", "86:1", ["--user", "3=1"]),
                                 ("overdrive_two_way_horn", "86:2", ["--user", "3=127"]),
                                 ("amp_two_way_rotor", "86:3", ["--user", "3=1"]),
                                 ("amp_two_way_horn", "86:3", ["--user", "3=127"])):
            base = ["--key", key, "--user", "0=100", "--user", "13=0"] + extra
            left, right = render(tool, folder, name, base)
            for side, x in (("left", left), ("right", right)):
                rate = envelope_rate(x, 1.0, 13.0)
                near = min(abs(rate - HZ[100]), abs(rate - 2.0 * HZ[100]))
                check(near <= 0.02 * HZ[100], "%s %s: envelope at %.3f Hz, speed %.3f Hz" % (name, side, rate,
                                                                                           HZ[100]))
            swing = frequency_swing(left, True)
            still, _ = render(tool, folder, name + "_still", base + ["--user", "1=0", "--user", "2=0"])
            held = frequency_swing(still, True)
            check(swing > 1.0 and held < 0.1, "%s: the pitch swings %.3f Hz with depth, %.4f Hz without" %
                  (name, swing, held))
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
