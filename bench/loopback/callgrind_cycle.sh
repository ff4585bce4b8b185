#!/usr/bin/env bash
# Instructions per member per audio cycle of the two-member program, counted with callgrind over a steady
# window: instrumentation is switched on once both members were added (key generation and handshakes left
# out) and off WINDOW seconds later. Every thread of the process counts (driver, engines, network, DTLS);
# the cycles are the capture calls the driver made into the engines in the window (one per member per
# cycle). Under callgrind the program cannot keep real time: the figure is a count, not a time.
#
# Usage: bench/loopback/callgrind_cycle.sh PROGRAM [FRAMES] [WINDOW] [extra program options...]
# With CALLGRIND_KEEP=FILE the raw profile is kept there for callgrind_annotate.
set -euo pipefail
program=${1:?usage: callgrind_cycle.sh PROGRAM [FRAMES] [WINDOW] [options...]}
frames=${2:-128}
window=${3:-10}
shift $(( $# >= 3 ? 3 : $# ))
for tool in valgrind callgrind_control callgrind_annotate; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install valgrind)" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-callgrind-XXXXXX")
trap 'rm -rf "$work"' EXIT

valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$work/cg.out" \
    "$program" --frames "$frames" --seconds "$((window * 4 + 30))" --audio standin --cert-key-bits 2048 \
    --join-timeout 300 --log-folder "$work" --output "$work/out.wav" "$@" >"$work/run.log" 2>&1 &
pid=$!
for _ in $(seq 3000); do
    grep -q "member 2: added" "$work/run.log" && break
    kill -0 "$pid" 2>/dev/null || { cat "$work/run.log" >&2; exit 1; }
    sleep 0.1
done
sleep 3
callgrind_control -i on "$pid" >/dev/null 2>&1
sleep "$window"
callgrind_control -i off "$pid" >/dev/null 2>&1
wait "$pid" || true

if [ -n "${CALLGRIND_KEEP:-}" ]; then
    cp "$work/cg.out" "$CALLGRIND_KEEP"
fi
bench=$(cd "$(dirname "$0")/.." && pwd)
"$bench/callgrind/cycle_report.sh" "$work/cg.out" "$frames" "ToneCheck::Source::read(" "ToneCheck::Sink::write("
