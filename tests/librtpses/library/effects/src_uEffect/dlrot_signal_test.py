#!/usr/bin/python3
"""The dual rotary speaker heard end to end: a 1 kHz sine made by sox, rendered by veltrano-fxrender.

The envelope (scipy.signal.hilbert) of the rotor band alone (balance 1) or the horn band alone (balance
127) must turn at the rate of the set speed index, within 2 %; the instantaneous frequency swings only
with a modulation depth; and after the slow-to-fast switch the envelope's rate climbs over the change time
(time x 100 ms) from the slow to the fast rate.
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


def frequency_swing(x):
    seg = x[RATE:13 * RATE]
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
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
