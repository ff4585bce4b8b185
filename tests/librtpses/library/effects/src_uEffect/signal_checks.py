"""What the effect signal tests share: named checks that report as they go, and WAV reading."""

import warnings

import numpy as np
import scipy.io.wavfile as wavfile

FAILURES = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        FAILURES.append(what)


def finish():
    """The exit status: 1 when any check failed."""
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


def read_wav(path):
    """(rate, frames x channels as floats in [-1, 1))."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        rate, x = wavfile.read(path)
    scale = 32768.0 if x.dtype.kind == "i" else 1.0
    return rate, x.astype(np.float64) / scale
