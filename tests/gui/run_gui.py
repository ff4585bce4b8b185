#!/usr/bin/python3
"""Runs the desktop window on the local stand-ins (scripts/run --gui): a run folder with its own HOME,
the web services on 127.0.0.1 with a fresh test CA, the launch options pointing every address at
loopback, and the stand-in audio driver. Ends when the window closes; the folder is removed then."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print("usage: run_gui.py PROGRAM [OPTIONS...]", file=sys.stderr)
        return 64
    run = harness.Run("run")
    try:
        environment = run.prepare()
        print("veltrano: settings in %s" % run.settings, file=sys.stderr)
        return subprocess.run([sys.argv[1], "--standin-audio"] + sys.argv[2:], env=environment).returncode
    finally:
        run.stop()


if __name__ == "__main__":
    sys.exit(main())
