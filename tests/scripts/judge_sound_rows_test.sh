#!/usr/bin/env bash
# scripts/lib/judge_sound_rows.py against a small ctest project whose rows play the machine's part: one
# judged only on its second run, one never judged, one that fails when run again, one that skips for a
# reason that is not the machine's (it keeps its skip), and one that passes with a part not judged.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
judge="$root/scripts/lib/judge_sound_rows.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Each row counts its runs in a file of its own and prints what its Nth run printed.
cat >"$work/row.sh" <<'ROW'
#!/bin/sh
# row.sh NAME OUTPUT1 OUTPUT2 ...: prints OUTPUTn on its nth run (the last one after that); "FAIL:" fails.
count_file="$(dirname "$0")/$(echo "$1" | tr / _).count"; shift
n=$(($(cat "$count_file" 2>/dev/null || echo 0) + 1)); echo "$n" >"$count_file"
i=1; out=""
for arg in "$@"; do out="$arg"; [ "$i" -eq "$n" ] && break; i=$((i + 1)); done
case "$out" in FAIL:*) echo "$out"; exit 1 ;; esac
printf '%s\n' "$out"
ROW
chmod +x "$work/row.sh"
skipped='[  SKIPPED ] the audio cycles did not keep real time on this machine: sound not judged'
cat >"$work/CMakeLists.txt" <<CM
cmake_minimum_required(VERSION 3.25)
project(rows NONE)
enable_testing()
function(row name)
    add_test(NAME \${name} COMMAND "$work/row.sh" \${name} \${ARGN})
    set_tests_properties(\${name} PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
endfunction()
row(Rows/Loopback.judged_on_retry "$skipped" "[       OK ]")
row(Rows/Loopback.never_judged "$skipped")
row(Rows/Loopback.fails_again "$skipped" "FAIL: tone broken")
row(Rows/Jack.no_server "[  SKIPPED ] jackd is not installed")
row(Rows/Jitter.partly_judged "[ not judged ] breaks per minute" "[       OK ]")
CM

run_suite() {  # run_suite REGEX: a fresh count, the suite, then the judge; sets judge_status and judge_out
    rm -f "$work"/*.count
    cmake -S "$work" -B "$work/build" >/dev/null || fail "the rows project did not configure"
    ctest --test-dir "$work/build" -R "$1" --output-junit "$work/suite.xml" \
        --test-output-size-passed 1048576 >/dev/null 2>&1
    judge_out=$(python3 "$judge" "$work/build" "$work/suite.xml" 2>&1)
    judge_status=$?
}

run_suite 'judged_on_retry|partly_judged|no_server'
[ "$judge_status" -eq 0 ] || fail "rows judged on their second run failed the judge: $judge_out"
grep -q "no_server" <<<"$judge_out" && fail "a row skipped for another reason was run again: $judge_out"
grep -q "Rows/Jitter.partly_judged not judged (\[ not judged \] breaks per minute)" <<<"$judge_out" ||
    fail "a row that passed with a part not judged was not run again: $judge_out"
grep -q "sound rows run again: 2 judged, 0 not" <<<"$judge_out" || fail "wrong closing count: $judge_out"

run_suite 'never_judged|fails_again'
[ "$judge_status" -eq 1 ] || fail "rows that stayed unjudged or failed again did not fail the judge"
grep -q "FAILED: sound row Rows/Loopback.never_judged could not be judged in 3 runs: .*sound not judged" \
    <<<"$judge_out" || fail "the row never judged was not named with its reason: $judge_out"
grep -q "FAILED: sound row Rows/Loopback.fails_again failed when run again alone" <<<"$judge_out" ||
    fail "the row that failed when run again was not named: $judge_out"
runs=$(cat "$work/Rows_Loopback.never_judged.count" 2>/dev/null || echo "?")
[ "$runs" = 3 ] || fail "the row never judged ran $runs times, not 3 (once in the suite, twice alone)"

if [ "$failures" -eq 0 ]; then
    echo "judge_sound_rows: every case holds"
    exit 0
fi
exit 1
