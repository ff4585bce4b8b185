#!/usr/bin/env bash
# Runs every fuzz target of a VELTRANO_FUZZ build over its committed corpus for a bounded time:
#   tests/fuzz/run_all.sh BUILD_DIR SECONDS [TARGET...]
# TARGET names as in corpus/ (netc_pton, rtcp, ...); all of them by default. One line per target on
# standard output; exits non-zero when any target crashed, hung, leaked or tripped a sanitizer. New inputs
# and crash files go to a scratch folder (FUZZ_WORK, else a temporary one), never into the corpus.
# FUZZ_TIMEOUT (seconds, default 10) is the time one input may take before it counts as a hang.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
bin="$(cd "$1" && pwd)/tests/fuzz"
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for exe in "$bin"/fuzz_*; do
        [ -x "$exe" ] && targets+=("${exe##*/fuzz_}")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "run_all: no fuzz targets in $bin" >&2
    exit 2
fi
work=${FUZZ_WORK:-$(mktemp -d)}
mkdir -p "$work"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
# UBSan's options (with the suppressions) come from the targets themselves (fuzz_options.cpp).
failed=0
for target in "${targets[@]}"; do
    exe="$bin/fuzz_$target"
    corpus="$here/corpus/$target"
    if [ ! -x "$exe" ] || [ ! -d "$corpus" ]; then
        echo "$target: MISSING (no $exe or no $corpus)"
        failed=1
        continue
    fi
    mkdir -p "$work/$target/new" "$work/$target/artifacts"
    args=(-max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -malloc_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/$target/artifacts/")
    [ -f "$here/dict/$target.dict" ] && args+=(-dict="$here/dict/$target.dict")
    log="$work/$target/log"
    status=0
    "$exe" "${args[@]}" "$work/$target/new" "$corpus" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    # Slow-unit reports are notes, not failures; crash, leak, timeout and out-of-memory inputs are.
    if [ $status -eq 0 ] && ! ls "$work/$target/artifacts/"{crash,leak,timeout,oom}-* >/dev/null 2>&1; then
        echo "$target: ok, ${runs:-?} runs in ${seconds}s"
    else
        failed=1
        echo "$target: FAILED (exit $status), ${runs:-?} runs; log $log, inputs in $work/$target/artifacts"
        grep -m3 -E "ERROR: |runtime error|SUMMARY" "$log" | sed 's/^/    /' || true
    fi
done
exit $failed
