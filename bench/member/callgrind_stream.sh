#!/usr/bin/env bash
# Instructions per member stream per audio cycle: one member process of a room is counted with callgrind
# over a steady window (instrumentation on once it added all its partners, off WINDOW seconds later), in a
# room of 2 (one partner's stream) and a room of 4 (3 streams). What a stream costs (encode, protect and
# send to one partner, receive, unprotect, buffer and decode its packets, and its share of the mix) is the
# difference between the two per cycle over the 2 streams more; the member's own input path, its driver
# and its program's source and sink are the same in both and drop out.
#
# The slowed member runs fewer cycles than its partners send packets (more so with more partners): its
# receive side is counted per packet and taken once per stream and cycle, as in real time, and the
# buffers' drain corrections that the lag causes are left out. Larger rooms slow it too much to count.
#
# Usage: bench/member/callgrind_stream.sh MEMBER_ROOM_BENCH MEMBER_PROGRAM [WINDOW]
#   (both from one build with tests and benchmarks, e.g. build/bench/member/member_room_bench and
#   build/app/linux/rigs/member/veltrano-member)
set -euo pipefail
room_bench=${1:?usage: callgrind_stream.sh MEMBER_ROOM_BENCH MEMBER_PROGRAM [WINDOW]}
member=${2:?usage: callgrind_stream.sh MEMBER_ROOM_BENCH MEMBER_PROGRAM [WINDOW]}
window=${3:-6}
for tool in valgrind callgrind_control callgrind_annotate; do
    command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install valgrind)" >&2; exit 2; }
done
bench=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-callgrind-stream-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The room starts every member through this: member 1 runs under callgrind, the others as they are.
cat >"$work/member.sh" <<'EOF'
#!/usr/bin/env bash
if [[ " $* " != *" --client-id client-1 "* ]]; then
    exec "$CALLGRIND_STREAM_MEMBER" "$@"
fi
out=$(readlink /proc/$$/fd/1)
valgrind --log-file="$CALLGRIND_STREAM_WORK/valgrind.log" --tool=callgrind --instr-atstart=no \
    --callgrind-out-file="$CALLGRIND_STREAM_WORK/cg.out" "$CALLGRIND_STREAM_MEMBER" "$@" &
pid=$!
trap 'kill -TERM "$pid" 2>/dev/null' TERM INT
for _ in $(seq 3000); do
    grep -q "partners added" "$out" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
sleep 2  # let the receive buffers settle
callgrind_control -i on "$pid" >/dev/null 2>&1
sleep "$CALLGRIND_STREAM_WINDOW"
callgrind_control -i off "$pid" >/dev/null 2>&1
# A TERM from the room ends the first wait early; the member is waited for until it has gone.
while kill -0 "$pid" 2>/dev/null; do
    wait "$pid" || true
done
wait "$pid"
EOF
chmod +x "$work/member.sh"
export CALLGRIND_STREAM_MEMBER=$member CALLGRIND_STREAM_WORK=$work CALLGRIND_STREAM_WINDOW=$window

declare -A per_cycle
for members in 2 4; do
    rm -f "$work/cg.out"
    VELTRANO_MEMBER_BIN="$work/member.sh" "$room_bench" --benchmark_filter="BM_MemberRoom/$members/128/" \
        >"$work/room.log" 2>&1 || true
    if [ ! -s "$work/cg.out" ]; then
        echo "room of $members: no profile" >&2
        cat "$work/room.log" >&2
        exit 1
    fi
    echo "room of $members, member 1 ($((members - 1)) streams):"
    "$bench/callgrind/cycle_report.sh" "$work/cg.out" 128 "TailSink::write(" "ToneSource::read(" |
        tee "$work/report.txt" | sed -n '1,9p'
    per_cycle[$members]=$(awk -v streams=$((members - 1)) '
        /instructions per member per cycle/ { total = $(NF - 5) }
        /audio packets received per member cycle/ { packets = $NF }
        /receive, unprotect, decode, buffer/ { receive = $NF }
        /drain and fill corrections/ { corrections = $NF }
        END { print total - corrections - receive + (packets > 0 ? receive * streams / packets : 0) }' \
        "$work/report.txt")
done
awk -v two="${per_cycle[2]}" -v four="${per_cycle[4]}" 'BEGIN {
    printf "per member cycle as in real time: %.0f (room of 2), %.0f (room of 4)\n", two, four
    printf "per member stream per 128-frame cycle: %.0f instructions\n", (four - two) / 2
}'
