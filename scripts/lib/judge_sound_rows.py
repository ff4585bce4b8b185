#!/usr/bin/env python3
"""Runs again, alone, every sound row that the suite left unjudged, and fails on one that stays so.

A sound row (a loopback, jitter, click, JACK or room test) judges the audio only when the machine kept its
cycles in real time; otherwise it skips, or passes with a "[ not judged ]" line for the part it could not
judge. Under the whole suite's load that happens to a few rows per run. Such a row is run again with
nothing else running, up to `--tries` times; one that still could not be judged, or that fails when run
again, makes this script exit 1 with its name and the reason.

    judge_sound_rows.py BUILD_DIR RESULTS_XML [--tries N]

RESULTS_XML is the JUnit file of the suite's run (ctest --output-junit, with the passed tests' output kept
whole: --test-output-size-passed). Prints one line per row it runs again and a closing count.
"""

import argparse
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass
from pathlib import Path

# What the rows print when the machine, not the code, kept them from judging the sound.
UNJUDGED_MARK = "not judged"
# A skip for any other reason (no jackd, no sequencer device) is not a sound row's and keeps its skip.
OUTPUT_LIMIT_BYTES = 1 << 20
OUTPUT_TAIL_LINES = 60


@dataclass
class Outcome:
    name: str
    status: str  # "judged", "unjudged" or "failed"
    reason: str = ""
    output: str = ""


def unjudged_reason(output: str) -> str:
    for line in output.splitlines():
        if UNJUDGED_MARK in line:
            return line.strip()
    return ""


def read_outcomes(results_xml: Path) -> list[Outcome]:
    outcomes = []
    for case in ElementTree.parse(results_xml).getroot().iter("testcase"):
        name = case.get("name", "")
        output = case.findtext("system-out") or ""
        status = case.get("status", "")
        reason = unjudged_reason(output)
        if status == "fail":
            outcomes.append(Outcome(name, "failed", "failed"))
        elif reason and status in ("notrun", "run"):
            outcomes.append(Outcome(name, "unjudged", reason, output))
        else:
            outcomes.append(Outcome(name, "judged"))
    return outcomes


def ctest_exact(name: str) -> str:
    # ctest takes a regular expression; the rows' names hold dots, slashes and brackets.
    return "^" + re.escape(name) + "$"


def run_alone(build_dir: Path, name: str) -> Outcome:
    with tempfile.TemporaryDirectory() as folder:
        results = Path(folder) / "row.xml"
        subprocess.run(
            ["ctest", "--test-dir", str(build_dir), "-R", ctest_exact(name), "-j", "1",
             "--output-junit", str(results), "--test-output-size-passed", str(OUTPUT_LIMIT_BYTES),
             "--test-output-size-failed", str(OUTPUT_LIMIT_BYTES), "--output-on-failure"],
            stdout=sys.stdout, stderr=sys.stderr, check=False)
        if not results.exists():
            return Outcome(name, "failed", "ctest wrote no results")
        outcomes = [o for o in read_outcomes(results) if o.name == name]
        if not outcomes:
            return Outcome(name, "failed", "ctest did not find the row")
        return outcomes[0]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("results_xml", type=Path)
    parser.add_argument("--tries", type=int, default=2)
    args = parser.parse_args()

    unjudged = [o for o in read_outcomes(args.results_xml) if o.status == "unjudged"]
    still_unjudged: list[Outcome] = []
    failed: list[Outcome] = []
    for first in unjudged:
        outcome = first
        for attempt in range(1, args.tries + 1):
            print(f"sound row {outcome.name} not judged ({outcome.reason}): "
                  f"running it again alone, try {attempt} of {args.tries}", flush=True)
            outcome = run_alone(args.build_dir, first.name)
            if outcome.status != "unjudged":
                break
        if outcome.status == "unjudged":
            still_unjudged.append(outcome)
        elif outcome.status == "failed":
            failed.append(outcome)

    for outcome in still_unjudged:
        # The last run's own lines show what kept it from being judged.
        print(f"the last run of {outcome.name} printed:")
        print("\n".join(outcome.output.splitlines()[-OUTPUT_TAIL_LINES:]))
        print(f"FAILED: sound row {outcome.name} could not be judged in {args.tries + 1} runs: "
              f"{outcome.reason}")
    for outcome in failed:
        print(f"FAILED: sound row {outcome.name} failed when run again alone: {outcome.reason}")
    judged_again = len(unjudged) - len(still_unjudged) - len(failed)
    print(f"sound rows run again: {judged_again} judged, {len(still_unjudged) + len(failed)} not")
    return 1 if still_unjudged or failed else 0


if __name__ == "__main__":
    sys.exit(main())
