#!/usr/bin/env bash
# Instructions per member cycle from a callgrind profile of a program running engines: the count in the
# profile over the calls the driver made into the engines' capture entry (one per member per cycle), and
# where the count goes.
#
# Usage: bench/callgrind/cycle_report.sh PROFILE FRAMES [PROGRAM_FUNCTION...]
#   PROGRAM_FUNCTION: the start of a function name ("Class::method(") that is the program's own source or
#   sink of audio and its checks, not the engine's; none of them may call another one.
set -euo pipefail
profile=${1:?usage: cycle_report.sh PROFILE FRAMES [PROGRAM_FUNCTION...]}
frames=${2:?usage: cycle_report.sh PROFILE FRAMES [PROGRAM_FUNCTION...]}
shift 2
program_functions=$(IFS='|'; echo "$*")
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-cycle-report-XXXXXX")
trap 'rm -rf "$work"' EXIT
callgrind_annotate --inclusive=yes "$profile" >"$work/annotated.txt" 2>/dev/null || true
total=$(awk '/PROGRAM TOTALS/ && !done { gsub(",", "", $1); print $1; done = 1 }' "$work/annotated.txt")
# Calls into a function, from the raw profile (names are compressed to "(id)" after first use).
calls_into() {
    awk -v callee_name="$1" '
        /^c?fn=\(/ {
            id = $0; sub(/^c?fn=/, "", id); name = id; sub(/\).*/, ")", id); sub(/^\([0-9]+\) ?/, "", name)
            if (name != "") names[id] = name
            if ($0 ~ /^cfn=/) callee = names[id]
            next
        }
        /^calls=/ { if (index(callee, callee_name) == 1) { split($0, f, /[= ]/); n += f[2] } callee = "" }
        END { print n + 0 }' "$profile"
}
# One capture call per member per cycle; one handled packet per received datagram of audio.
captures=$(calls_into "rtp_ses_dev_CaptureCallback(")
packets=$(calls_into "rtp_aud_handle_packet(")
if [ "${captures:-0}" -eq 0 ] || [ -z "$total" ]; then
    echo "no cycles counted in the window" >&2
    exit 1
fi
awk -v total="$total" -v captures="$captures" -v frames="$frames" 'BEGIN {
    printf "frames %d: %d instructions in the window, %d member cycles, %.0f instructions per member per cycle\n",
        frames, total, captures, total / captures
}'
awk -v packets="$packets" -v captures="$captures" 'BEGIN {
    printf "  audio packets received per member cycle:     %7.2f\n", packets / captures
}'
# Where the count goes: the program's own audio source and sink and their checks, the stream's stages that the engine runs
# outside its mixer graph, and the rest of the engine (the graph: inputs, volumes, effects, mixers, the
# stream's mix and the outputs).
# With debug information a function is listed once more for every source file inlined into it; its
# largest figure is its own inclusive count, so each takes the largest of its lines, not their sum.
awk -v total="$total" -v captures="$captures" -v program_functions="$program_functions" '
    BEGIN { programs = split(program_functions, program, "|") }
    function add(name, pattern) {
        if (index($0, pattern)) { c = $1; gsub(",", "", c); if (c + 0 > most[pattern]) most[pattern] = c + 0; of[pattern] = name }
    }
    /file:function/ { body = 1; next }
    body {
        for (i = 1; i <= programs; ++i) add("program", program[i])
        add("send", "rtp_aud_cb_capture("); add("receive", "rtp_aud_main("); add("receive", "rtp_aud_cb_receive("); add("read", "rtp_aud_cb_render("); add("read", "rtp_aud_cb_render_doubles(")
        add("correct", "apply_correction(")
    }
    END {
        for (p in most) sum[of[p]] += most[p]
        stream = sum["send"] + sum["receive"] + sum["read"]
        printf "  the program'"'"'s own source, sink and checks:   %7.0f\n", sum["program"] / captures
        printf "  the stream outside the graph:                %7.0f\n", stream / captures
        printf "    encode, protect, send:                     %7.0f\n", sum["send"] / captures
        printf "    receive, unprotect, decode, buffer:        %7.0f\n", sum["receive"] / captures
        printf "    buffer read:                               %7.0f\n", sum["read"] / captures
        # The slowed program has its buffers swing, so the read resamples far more often than in real time.
        printf "      of which drain and fill corrections:     %7.0f\n", sum["correct"] / captures
        printf "  the rest (graph, driver, other threads):     %7.0f\n", (total - sum["program"] - stream) / captures
    }' "$work/annotated.txt"
awk '/file:function/ { show = 1 } show && shown < 25 { print; shown++ }' "$work/annotated.txt"
