#!/usr/bin/env python3
"""Writes the ctest entries of one test program, one per test suite, from its own list of tests.

Quick unit tests cost less to run than the program's start under the sanitizers: one entry per suite
(`--gtest_filter=Suite.*`) runs each suite's tests in one process instead of one process per test.

    gtest_suites.py PROGRAM CTEST_FILE WORKING_DIR TIMEOUT LABELS

LABELS is a comma-separated list ("unit,threaded"). The entry of a suite is named "program:Suite"; its
time limit is the per-test TIMEOUT times the number of its tests, at most 15 minutes. A program that cannot list its
tests fails the build with its output.
"""

import subprocess
import sys
from pathlib import Path

LIMIT_SECONDS = 900


def suites(listing: str) -> dict[str, int]:
    """Suite name (without its trailing dot) to the number of its tests, in the listing's order."""
    found: dict[str, int] = {}
    current = None
    for line in listing.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        if not line.startswith(" "):
            name = line.split("#", 1)[0].strip()
            current = name[:-1] if name.endswith(".") else None
            if current is not None:
                found.setdefault(current, 0)
        elif current is not None and not line.strip().startswith("DISABLED_"):
            found[current] += 1
    return {name: count for name, count in found.items() if count > 0}


def bracket(text: str) -> str:
    """A CMake bracket argument that holds `text` whatever it contains."""
    equals = "="
    while f"]{equals}]" in text:
        equals += "="
    return f"[{equals}[{text}]{equals}]"


def main() -> int:
    program, ctest_file, working_dir, timeout, labels = sys.argv[1:6]
    listed = subprocess.run([program, "--gtest_list_tests"], capture_output=True, text=True, timeout=120,
                            check=False)
    if listed.returncode != 0:
        sys.stderr.write(f"{program} could not list its tests (status {listed.returncode}):\n"
                         f"{listed.stdout}{listed.stderr}")
        return 1
    stem = Path(program).name
    lines = []
    for suite, count in suites(listed.stdout).items():
        name = bracket(f"{stem}:{suite}")
        limit = min(int(timeout) * count, LIMIT_SECONDS)
        lines.append(f"add_test({name} {bracket(program)} {bracket('--gtest_filter=' + suite + '.*')})")
        lines.append(f"set_tests_properties({name} PROPERTIES TIMEOUT {limit} "
                     f"LABELS {bracket(labels.replace(',', ';'))} "
                     f"WORKING_DIRECTORY {bracket(working_dir)})")
    partial = Path(ctest_file + ".new")
    partial.write_text("\n".join(lines) + "\n", encoding="utf-8")
    partial.replace(ctest_file)
    return 0


if __name__ == "__main__":
    sys.exit(main())
