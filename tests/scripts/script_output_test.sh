#!/usr/bin/env bash
# The scripts' contract: scripts/run, scripts/test and scripts/bench take the build folder from
# scripts/build's standard output, so scripts/setup and scripts/build may print nothing else there, even
# on a fresh machine where setup announces an install. Setup is made to announce one without installing.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export VELTRANO_SETUP_ANNOUNCE_ONLY=1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

"$root/scripts/setup" >"$out/setup.out" 2>"$out/setup.err" || fail "scripts/setup exited non-zero"
[ -s "$out/setup.out" ] && fail "scripts/setup wrote to standard output: $(head -c 200 "$out/setup.out")"
grep -q "setup: installing" "$out/setup.err" || fail "scripts/setup did not announce the install on standard error"

"$root/scripts/build" veltrano-loopback >"$out/build.out" 2>"$out/build.err" || fail "scripts/build exited non-zero"
lines=$(wc -l <"$out/build.out")
folder=$(cat "$out/build.out")
[ "$lines" -eq 1 ] || fail "scripts/build printed $lines lines on standard output, not one: $(head -c 300 "$out/build.out")"
[ -d "$folder" ] || fail "scripts/build printed '$folder', which is no folder"
[ -x "$folder/app/linux/rigs/loopback/veltrano-loopback" ] || fail "the program is not in the folder scripts/build printed"

"$root/scripts/run" --help >"$out/run.out" 2>"$out/run.err" || fail "scripts/run --help exited non-zero: $(tail -n 3 "$out/run.err")"
grep -q -- "--seconds" "$out/run.out" || fail "scripts/run --help did not print the program's options"

if [ "$failures" -eq 0 ]; then
    echo "script output contract holds: setup, build, run"
    exit 0
fi
exit 1
