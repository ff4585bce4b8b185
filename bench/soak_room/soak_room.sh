#!/usr/bin/env bash
# Endurance of a full room: N veltrano-member processes (default 10) in one room of the local room
# service, started by scripts/run (each on its own loopback address, the rendezvous stand-in beside
# the service), held together for M minutes (default 60). Every member delays each datagram it sends to
# a partner by a random 0 to 30 ms and loses 5 % of them (--jitter-ms, --drop-percent: the kernel here
# has no impairment of its own), so every path between two members carries both. Member 1 records the
# session. Not part of CI: it takes the whole hour.
#
# The room's processes run at nice -10 (the machine may be shared). Every 10 s the script samples resident memory and open descriptors of each member and of both
# stand-ins (samples.tsv) and the machine's load (load.tsv); each member reports its partners' receive
# buffers, loss, concealment counts and the tones it hears on its own every 10 s (member-N.out).
# At the end it judges, in summary.txt:
#   - no process died or was restarted (each pid lives from the first sample to the last);
#   - no growth after the first minutes: resident memory of each process at the end against its median
#     of minutes 3 to 8 (allowed: 2 MB), open descriptors against their count at minute 3 (allowed: 0);
#   - every member still hears every other member's tone (its last tone report);
#   - the recording is complete (at least as long as the hold) and plays (sox reads it to the end);
# and plots resident memory over time (memory.png, gnuplot).
#
# Usage: bench/soak_room/soak_room.sh [--minutes M] [--members N] [--folder DIR] [--jitter-ms J]
#                                     [--drop-percent P]
# VELTRANO_MEMBER_BIN and VELTRANO_RENDEZVOUS_BIN name optimised programs built elsewhere; without them
# both are built here (Release, build/soak-bench). Exit status 0 when every judgement holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

minutes=60
members=10
folder=""
jitter_ms=30
drop_percent=5
while [[ $# -gt 0 ]]; do
    case "$1" in
        --minutes) minutes="$2"; shift 2 ;;
        --members) members="$2"; shift 2 ;;
        --folder) folder="$2"; shift 2 ;;
        --jitter-ms) jitter_ms="$2"; shift 2 ;;
        --drop-percent) drop_percent="$2"; shift 2 ;;
        *) echo "soak_room: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n "$folder" ]] || folder=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-soak-XXXXXX")
mkdir -p "$folder"

# The packages, gnuplot and the room service's npm modules.
"$root/scripts/setup"
if [[ -z "${VELTRANO_MEMBER_BIN:-}" || -z "${VELTRANO_RENDEZVOUS_BIN:-}" ]]; then
    build="$root/build/soak-bench"
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANO_BUILD_BENCH=OFF "${launcher[@]}" >&2
    cmake --build "$build" -j 4 --target veltrano-member rendezvous_protocol_standin >&2
    export VELTRANO_MEMBER_BIN="$build/app/linux/rigs/member/veltrano-member"
    export VELTRANO_RENDEZVOUS_BIN="$build/tests/standins/rendezvous/rendezvous_protocol_standin"
fi

hold_s=$((minutes * 60))
echo "soak_room: $members members for $minutes min, jitter 0-$jitter_ms ms, $drop_percent % loss, in $folder" >&2
"$root/scripts/run" --members "$members" --seconds 10 --join-timeout 180 --hold-seconds "$hold_s" \
    --folder "$folder" \
    --member-options "--jitter-ms $jitter_ms --drop-percent $drop_percent --report-every 10" \
    --first-member-options "--record $folder/recording.wav" >"$folder/run.out" 2>"$folder/run.err" &
run_pid=$!

# Every thread of a process above the other work of a shared machine: a room service stalled for 8 s by
# the load misses the members' keep-alive requests, and the members leave the room.
# Only the main thread, as soon as the process exists: the threads it starts inherit its priority, and one
# renice per thread takes minutes on a machine loaded enough to need it.
raise_priority() {
    renice -n "$2" -p "$1" >/dev/null 2>&1 || true
}

# The hold starts once every member wrote its output.
names=()
for i in $(seq 1 "$members"); do names+=("member-$i"); done
names+=(rendezvous service)
deadline=$((SECONDS + 600))
declare -A raised
until (( $(grep -l "^output written" "$folder"/member-*.out 2>/dev/null | wc -l) == members )); do
    if ! kill -0 "$run_pid" 2>/dev/null || ((SECONDS > deadline)); then
        echo "soak_room: the room did not come together (see $folder/run.out, run.err)" >&2
        exit 1
    fi
    for name in "${names[@]}"; do
        if [[ -z "${raised[$name]:-}" && -s "$folder/$name.pid" ]]; then
            raise_priority "$(cat "$folder/$name.pid")" -10
            raised[$name]=1
        fi
    done
    sleep 1
done
# The start time of a process (field 22 of its stat line): a pid taken over by another process is not
# the same process. Builtins only, so that a sample stays short on a loaded machine.
start_time() {
    local line
    read -r line 2>/dev/null <"/proc/$1/stat" || return 1
    line=${line##*) }
    read -r -a fields <<<"$line"
    echo "${fields[19]}"
}
declare -A pid_of started_at
for name in "${names[@]}"; do
    pid_of[$name]=$(cat "$folder/$name.pid")
    started_at[$name]=$(start_time "${pid_of[$name]}")
done
page_kb=$(($(getconf PAGESIZE) / 1024))

# One sample of every process: alive (the same pid, started at the same moment), memory, descriptors.
printf 't_s\tprocess\tpid\talive\trss_kb\tfds\n' >"$folder/samples.tsv"
printf 't_s\tload1\tload5\tload15\n' >"$folder/load.tsv"
start=$SECONDS
next=0
while kill -0 "$run_pid" 2>/dev/null; do
    t=$((SECONDS - start))
    for name in "${names[@]}"; do
        pid=${pid_of[$name]}
        alive=0 rss=0 fds=0
        if [[ "$(start_time "$pid")" == "${started_at[$name]}" ]]; then
            alive=1
            read -r _ resident _ 2>/dev/null <"/proc/$pid/statm" || resident=0
            rss=$((resident * page_kb))
            open=(/proc/"$pid"/fd/*)
            fds=${#open[@]}
        fi
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$t" "$name" "$pid" "$alive" "$rss" "$fds" >>"$folder/samples.tsv"
    done
    read -r l1 l5 l15 _ </proc/loadavg
    printf '%s\t%s\t%s\t%s\n' "$t" "$l1" "$l5" "$l15" >>"$folder/load.tsv"
    # The last sample is taken well before scripts/run ends the hold, while every process still runs.
    next=$((next + 10))
    ((next > hold_s - 20)) && break
    while ((SECONDS - start < next)); do sleep 1; done
done
run_status=0
wait "$run_pid" || run_status=$?

summary="$folder/summary.txt"
{
    echo "soak_room: $members members, $minutes min held, jitter 0-$jitter_ms ms, $drop_percent % loss per path"
    echo "scripts/run exit status $run_status"
    sed -E 's/^/  /' "$folder/run.out"
    awk -F'\t' 'NR > 1 { n++; s1 += $2; s5 += $3; if ($2 > max) max = $2 }
        END { printf "machine load (1 min): mean %.1f, highest %.1f over %d samples\n", s1 / n, max, n }' "$folder/load.tsv"
} >"$summary"

verdict=0
# Deaths: a sample where a process was gone.
dead=$(awk -F'\t' 'NR > 1 && $4 == 0 { print $2 }' "$folder/samples.tsv" | sort -u | tr '\n' ' ')
if [[ -n "$dead" ]]; then
    echo "FAIL died or restarted: $dead" >>"$summary"
    verdict=1
else
    echo "ok: no process died or was restarted" >>"$summary"
fi

# Growth after the first minutes: against minutes 3 to 8 (a short run: its second sixth to its third).
early_from=$((hold_s >= 600 ? 180 : hold_s / 6))
early_to=$((hold_s >= 600 ? 480 : hold_s / 3))
awk -F'\t' -v limit_kb=2048 -v from="$early_from" -v to="$early_to" '
    NR == 1 { next }
    { t = $1; p = $2; rss = $5; fds = $6 }
    t >= from && t <= to { early[p, ++ne[p]] = rss }
    t >= from && !(p in fd3) { fd3[p] = fds }
    { last_rss[p] = rss; last_fds[p] = fds; last_t[p] = t; if (!(p in first)) { first[p] = rss; order[++np] = p }
      if (fds > maxfd[p]) maxfd[p] = fds }
    END {
        bad = 0
        for (k = 1; k <= np; k++) {
            p = order[k]; n = ne[p]
            for (i = 1; i <= n; i++) v[i] = early[p, i]
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { x = v[i]; v[i] = v[j]; v[j] = x }
            median = n ? v[int((n + 1) / 2)] : first[p]
            growth = last_rss[p] - median
            fgrowth = last_fds[p] - fd3[p]
            state = (growth > limit_kb || fgrowth > 0) ? "FAIL" : "ok"
            if (state == "FAIL") bad = 1
            printf "%s %-10s rss %6.1f MB at the start, %6.1f MB median of %d-%d s, %6.1f MB at %d s (%+.1f MB); descriptors %d at %d s, %d at the end, at most %d\n",
                state, p, first[p] / 1024, median / 1024, from, to, last_rss[p] / 1024, last_t[p], growth / 1024, fd3[p], from, last_fds[p], maxfd[p]
        }
        exit bad
    }' "$folder/samples.tsv" >>"$summary" || verdict=1

# Every member hears every other one: the last tone report of each (scripts/run's summary line).
heard=$(grep -cE "partners' tones found ([0-9]+) of \1$" "$folder/run.out" || true)
if ((heard == members)); then
    echo "ok: every member hears all $((members - 1)) partners' tones in its last report" >>"$summary"
else
    echo "FAIL: $heard of $members members hear every partner's tone" >>"$summary"
    verdict=1
fi

# The recording: complete and readable to its end.
if [[ -s "$folder/recording.wav" ]] && seconds=$(soxi -D "$folder/recording.wav" 2>/dev/null) &&
    sox "$folder/recording.wav" -n stat 2>"$folder/recording.stat"; then
    echo "recording: $(soxi -r "$folder/recording.wav") Hz, $(soxi -c "$folder/recording.wav") channels, $seconds s, $(du -h "$folder/recording.wav" | cut -f1)" >>"$summary"
    if awk -v s="$seconds" -v h="$hold_s" 'BEGIN { exit !(s >= h) }'; then
        echo "ok: the recording covers the whole hold and sox reads it to the end" >>"$summary"
    else
        echo "FAIL: the recording is $seconds s, shorter than the $hold_s s hold" >>"$summary"
        verdict=1
    fi
else
    echo "FAIL: the recording is missing or does not read" >>"$summary"
    verdict=1
fi

# Per member over the hold: receive buffers, loss and concealment as the members reported them.
for i in $(seq 1 "$members"); do
    # The concealment counters count from the receive buffer's last size adjustment on: their last
    # values per partner, over the time they cover at most.
    awk -v m="member-$i" '
        /^report [0-9]+ s: partner / {
            n++; t = $2 + 0; who = $5
            if (match($0, /receive buffer [0-9]+ ms/)) { b = substr($0, RSTART + 15, RLENGTH - 18) + 0; sb += b; if (b > mb) mb = b; if (!nb || b < lb) lb = b; nb++ }
            if (match($0, /loss [0-9]+% received/)) { l = substr($0, RSTART + 5, RLENGTH - 15) + 0; sl += l; nl++ }
            if (match($0, /concealed samples [0-9]+ on losses, [0-9]+/)) {
                split(substr($0, RSTART + 18, RLENGTH - 18), c, / on losses, /); lost[who] = c[1]; under[who] = c[2] }
        }
        /^report [0-9]+ s: impaired sends: / { imp = $0; sub(/^report [0-9]+ s: /, "", imp) }
        /^report [0-9]+ s: audio driver: / { drv = $0; sub(/^report [0-9]+ s: /, "", drv) }
        END {
            for (w in lost) { sl2 += lost[w]; su += under[w]; np++ }
            printf "%s: %d partner reports to %d s, receive buffer %d to %d ms (mean %.1f), loss received mean %.1f %%; concealed at the last report, summed over %d partners: %d samples on losses, %d on underruns (%.0f per partner and second of the hold at most); %s; %s\n",
                m, n, t, lb, mb, nb ? sb / nb : 0, nl ? sl / nl : 0, np, sl2, su, (np && t) ? (sl2 + su) / np / t : 0, imp, drv }' "$folder/member-$i.out" >>"$summary"
done

# Resident memory over time.
if command -v gnuplot >/dev/null; then
    plot=""
    for name in "${names[@]}"; do
        awk -F'\t' -v p="$name" 'NR > 1 && $2 == p { printf "%.2f %.1f\n", $1 / 60, $5 / 1024 }' "$folder/samples.tsv" >"$folder/rss-$name.dat"
        plot+="${plot:+, }'$folder/rss-$name.dat' using 1:2 with lines title '$name'"
    done
    gnuplot <<EOF
set terminal pngcairo size 900,540 font ",10"
set output '$folder/memory.png'
set title "Resident memory, $members members, $jitter_ms ms jitter, $drop_percent % loss"
set xlabel "minutes"
set ylabel "MB"
set key outside right
set grid
plot $plot
EOF
    echo "plot: $folder/memory.png" >>"$summary"
fi

[[ $verdict -eq 0 ]] && echo "soak_room: every judgement holds" >>"$summary" || echo "soak_room: FAILED" >>"$summary"
cat "$summary"
exit "$verdict"
