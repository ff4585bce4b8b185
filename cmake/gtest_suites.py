#!/usr/bin/env python3
"""Writes the ctest entries of one test program, one per test suite, from its own list of tests.

Quick unit tests cost less to run than the program's start under the sanitizers: one entry per suite
(`--gtest_filter=Suite.*`) runs each suite's tests in one process instead of one process per test.

    gtest_suites.py PROGRAM CTEST_FILE LABELS SOURCE=NAME=TIMEOUT=WORKING_DIR...

LABELS is a comma-separated list ("unit,threaded"). One program may hold the sources of several tests
(they share the build of the test framework's headers): each SOURCE=NAME=TIMEOUT=WORKING_DIR says which
test a source file belongs to. The entry of a suite is named "NAME:Suite" after the test of the file that
defines it and runs in that test's folder; its time limit is that test's per-test TIMEOUT times the number
of its tests, at most 15 minutes. A program
that cannot list its tests, or a suite whose file is not listed or that spans the files of two tests,
fails the build with its output.
"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

LIMIT_SECONDS = 900


def suites(listing: dict) -> dict[str, tuple[int, set[str]]]:
    """From gtest's JSON listing: suite name to the number of its enabled tests and the file names (without
    folders) they are defined in, in the listing's order; a suite without an enabled test is left out."""
    found: dict[str, tuple[int, set[str]]] = {}
    for suite in listing.get("testsuites", []):
        tests = suite.get("testsuite", [])
        count = sum(1 for test in tests if not test["name"].startswith("DISABLED_"))
        if count > 0:
            found[suite["name"]] = (count, {Path(test["file"]).name for test in tests})
    return found


Owner = tuple[str, str, str]  # test name, per-test timeout, working folder


def owners(sources: list[str]) -> dict[str, Owner]:
    """File name to its test from the SOURCE=NAME=TIMEOUT=WORKING_DIR arguments."""
    found: dict[str, Owner] = {}
    for entry in sources:
        source, name, timeout, working_dir = entry.split("=", 3)
        found[Path(source).name] = (name, timeout, working_dir)
    return found


def owner_of(suite: str, files: set[str], by_file: dict[str, Owner]) -> Owner:
    """The test a suite belongs to; a suite defined outside the listed sources (in a shared header) belongs
    to the program's only test, and is an error when the program holds several."""
    named = {by_file[name] for name in files if name in by_file}
    if not named and len(set(by_file.values())) == 1:
        named = set(by_file.values())
    if len(named) != 1:
        raise ValueError(f"suite {suite} (files {sorted(files)}) does not belong to exactly one test")
    return named.pop()


def bracket(text: str) -> str:
    """A CMake bracket argument that holds `text` whatever it contains."""
    equals = "="
    while f"]{equals}]" in text:
        equals += "="
    return f"[{equals}[{text}]{equals}]"


def main() -> int:
    program, ctest_file, labels = sys.argv[1:4]
    by_file = owners(sys.argv[4:])
    with tempfile.TemporaryDirectory() as folder:
        json_path = Path(folder) / "tests.json"
        listed = subprocess.run([program, "--gtest_list_tests", f"--gtest_output=json:{json_path}"],
                                capture_output=True, text=True, timeout=120, check=False)
        if listed.returncode != 0 or not json_path.exists():
            sys.stderr.write(f"{program} could not list its tests (status {listed.returncode}):\n"
                             f"{listed.stdout}{listed.stderr}")
            return 1
        listing = json.loads(json_path.read_text(encoding="utf-8"))
    lines = []
    for suite, (count, files) in suites(listing).items():
        try:
            stem, timeout, working_dir = owner_of(suite, files, by_file)
        except ValueError as error:
            sys.stderr.write(f"{program}: {error}\n")
            return 1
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
