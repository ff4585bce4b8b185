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
callgrind_annotate --inclusive=yes "$work/cg.out" >"$work/annotated.txt" 2>/dev/null || true
total=$(awk '/PROGRAM TOTALS/ && !done { gsub(",", "", $1); print $1; done = 1 }' "$work/annotated.txt")
# Calls into the capture entry, from the raw profile (names are compressed to "(id)" after first use).
captures=$(awk '
    /^c?fn=\(/ {
        id = $0; sub(/^c?fn=/, "", id); name = id; sub(/\).*/, ")", id); sub(/^\([0-9]+\) ?/, "", name)
        if (name != "") names[id] = name
        if ($0 ~ /^cfn=/) callee = names[id]
        next
    }
    /^calls=/ { if (callee ~ /^rtp_ses_dev_CaptureCallback/) { split($0, f, /[= ]/); n += f[2] } callee = "" }
    END { print n + 0 }' "$work/cg.out")
if [ "${captures:-0}" -eq 0 ] || [ -z "$total" ]; then
    echo "no cycles counted in the window" >&2
    exit 1
fi
awk -v total="$total" -v captures="$captures" -v frames="$frames" 'BEGIN {
    printf "frames %d: %d instructions in the window, %d member cycles, %.0f instructions per member per cycle\n",
        frames, total, captures, total / captures
}'
# Where the count goes: the program's own tone and its checks, the stream's stages that the engine runs
# outside its mixer graph, and the rest of the engine (the graph: inputs, volumes, effects, mixers, the
# stream's mix and the outputs).
# With debug information a function is listed once more for every source file inlined into it; its
# largest figure is its own inclusive count, so each takes the largest of its lines, not their sum.
awk -v total="$total" -v captures="$captures" '
    function add(name, pattern) {
        if (index($0, pattern)) { c = $1; gsub(",", "", c); if (c + 0 > most[pattern]) most[pattern] = c + 0; of[pattern] = name }
    }
    /file:function/ { body = 1; next }
    body {
        add("tone", "ToneCheck::Source::read("); add("tone", "ToneCheck::Sink::write(")
        add("send", "rtp_aud_cb_capture("); add("receive", "rtp_aud_main("); add("read", "rtp_aud_cb_render(")
        add("correct", "apply_correction(")
    }
    END {
        for (p in most) sum[of[p]] += most[p]
        stream = sum["send"] + sum["receive"] + sum["read"]
        printf "  the program'"'"'s tone and its checks:           %7.0f\n", sum["tone"] / captures
        printf "  the stream outside the graph:                %7.0f\n", stream / captures
        printf "    encode, protect, send:                     %7.0f\n", sum["send"] / captures
        printf "    receive, unprotect, decode, buffer:        %7.0f\n", sum["receive"] / captures
        printf "    buffer read:                               %7.0f\n", sum["read"] / captures
        # The slowed program has its buffers swing, so the read resamples far more often than in real time.
        printf "      of which drain and fill corrections:     %7.0f\n", sum["correct"] / captures
        printf "  the rest (graph, driver, other threads):     %7.0f\n", (total - sum["tone"] - stream) / captures
    }' "$work/annotated.txt"
awk '/file:function/ { show = 1 } show && shown < 25 { print; shown++ }' "$work/annotated.txt"
