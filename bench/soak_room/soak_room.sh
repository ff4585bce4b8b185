#!/usr/bin/env bash
# Endurance of a full room: N veltrano-member processes (default 10) in one room of the local room
# service, started by scripts/run (each on its own loopback address, the rendezvous stand-in beside
# the service), held together for M minutes (default 60). Every member delays each datagram it sends to
# a partner by a random 0 to 20 ms and loses 5 % of them (--jitter-ms, --drop-percent: the kernel here
# has no impairment of its own), so every path between two members carries both. Member 1 records the
# session. Not part of CI: it takes the whole hour.
#
# The room's processes run at nice -10 (the machine may be shared). Every 10 s the script samples resident memory and open descriptors of each member and of both
# stand-ins (samples.tsv) and the machine's load (load.tsv); each member reports its partners' receive
# buffers, loss, concealment counts and the tones it hears on its own every 10 s (member-N.out).
# At the end it judges, in summary.txt (its first line PASS or FAIL, then each process's memory figures):
#   - no process died or was restarted (each pid lives from the first sample to the last);
#   - no growth: resident memory of each process (members and both stand-ins) at the end within 5 % of
#     its value at minute 5 of the hold, open descriptors at the end no more than then;
#   - every member keeps every partner: its last report lists all of them, it hears every other
#     member's tone there, and no partner was removed or asked for again during the run;
#   - the recording is complete (at least as long as the hold) and plays (sox reads it to the end);
#   - no error lines: nothing on any process's standard error, and no line that reports an error, a
#     failure or the internal log's ERR level in the members' and stand-ins' output and logs
#     (error-lines.txt lists them);
# and plots resident memory over time (memory.png, gnuplot).
#
# Usage: bench/soak_room/soak_room.sh [--minutes M] [--members N] [--folder DIR] [--jitter-ms J]
#                                     [--drop-percent P] [--subnet A.B.C] [--impair-join] [--judge-again]
# --subnet puts the members on A.B.C.11 and up (scripts/run --subnet), beside another running room;
# --impair-join has the members impair their sends from the start, so that the room comes together under
# the loss and jitter (without it, from the complete room on).
# --judge-again judges the run in --folder once more (after a change to the judgements), with the
# options that run had.
# VELTRANO_MEMBER_BIN and VELTRANO_RENDEZVOUS_BIN name optimised programs built elsewhere; without them
# both are built here (Release, build/soak-bench). Exit status 0 when every judgement holds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

minutes=60
members=10
folder=""
judge_again=0
subnet=127.0.0
impair_join=""
jitter_ms=20
drop_percent=5
while [[ $# -gt 0 ]]; do
    case "$1" in
        --minutes) minutes="$2"; shift 2 ;;
        --members) members="$2"; shift 2 ;;
        --folder) folder="$2"; shift 2 ;;
        --jitter-ms) jitter_ms="$2"; shift 2 ;;
        --drop-percent) drop_percent="$2"; shift 2 ;;
        --judge-again) judge_again=1; shift ;;
        --subnet) subnet="$2"; shift 2 ;;
        --impair-join) impair_join="--impair-join"; shift ;;
        *) echo "soak_room: unknown option $1" >&2; exit 2 ;;
    esac
done
[[ -n "$folder" || $judge_again -eq 0 ]] || { echo "soak_room: --judge-again needs --folder" >&2; exit 2; }
[[ -n "$folder" ]] || folder=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-soak-XXXXXX")
mkdir -p "$folder"

hold_s=$((minutes * 60))
names=()
for i in $(seq 1 "$members"); do names+=("member-$i"); done
names+=(rendezvous service)

# Runs the room and samples it; sets run_status.
run_room() {
    # The packages, gnuplot and the room service's npm modules.
    "$root/scripts/setup"
    if [[ -z "${VELTRANO_MEMBER_BIN:-}" || -z "${VELTRANO_RENDEZVOUS_BIN:-}" ]]; then
        build="$root/build/soak-bench"
        # shellcheck source=../../scripts/lib/compiler_cache.sh
        source "$root/scripts/lib/compiler_cache.sh"
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANO_BUILD_BENCH=OFF "${launcher[@]}" >&2
        cmake --build "$build" -j 4 --target veltrano-member rendezvous_protocol_standin >&2
        export VELTRANO_MEMBER_BIN="$build/app/linux/rigs/member/veltrano-member"
        export VELTRANO_RENDEZVOUS_BIN="$build/tests/standins/rendezvous/rendezvous_protocol_standin"
    fi

    echo "soak_room: $members members for $minutes min, jitter 0-$jitter_ms ms, $drop_percent % loss, in $folder" >&2
    # The room service stand-in's heap is kept to what it holds: its young generation small (V8 grows the
    # two semi-spaces up to 16 MB each as the allocation rate asks) and its garbage collected every 5 s,
    # so that a sample of its resident memory shows what it keeps, not how far its heap had grown since
    # the last collection (a swing of 10 % either way otherwise).
    NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--max-semi-space-size=1 --expose-gc" \
        "$root/scripts/run" --members "$members" --seconds 10 --join-timeout 180 --hold-seconds "$hold_s" \
        --folder "$folder" --subnet "$subnet" --service-options "--collect-every-ms 5000 --journal-limit 100" \
        --member-options "--jitter-ms $jitter_ms --drop-percent $drop_percent $impair_join --report-every 10" \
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
    deadline=$((SECONDS + 600))
    declare -gA raised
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
    declare -gA pid_of started_at
    for name in "${names[@]}"; do
        pid_of[$name]=$(cat "$folder/$name.pid")
        started_at[$name]=$(start_time "${pid_of[$name]}")
    done
    page_kb=$(($(getconf PAGESIZE) / 1024))

    # One sample of every process: alive (the same pid, started at the same moment), memory, descriptors.
    printf 't_s\tprocess\tpid\talive\trss_kb\tfds\town_kb\tfile_kb\n' >"$folder/samples.tsv"
    printf 't_s\tload1\tload5\tload15\n' >"$folder/load.tsv"
    start=$SECONDS
    next=0
    while kill -0 "$run_pid" 2>/dev/null; do
        t=$((SECONDS - start))
        for name in "${names[@]}"; do
            pid=${pid_of[$name]}
            alive=0 rss=0 fds=0 own=0 file=0
            if [[ "$(start_time "$pid")" == "${started_at[$name]}" ]]; then
                alive=1
                read -r _ resident _ 2>/dev/null <"/proc/$pid/statm" || resident=0
                rss=$((resident * page_kb))
                open=(/proc/"$pid"/fd/*)
                fds=${#open[@]}
                # The process's own pages (anonymous and shared memory) apart from the file-backed ones
                # (its program and libraries), which the kernel drops and reads again as the machine's
                # other work needs the memory.
                while read -r key value _; do
                    case "$key" in
                        RssAnon: | RssShmem:) own=$((own + value)) ;;
                        RssFile:) file=$value ;;
                    esac
                done 2>/dev/null <"/proc/$pid/status" || true
            fi
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$t" "$name" "$pid" "$alive" "$rss" "$fds" "$own" "$file" \
                >>"$folder/samples.tsv"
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
    echo "$run_status" >"$folder/run.status"
}

if ((judge_again)); then
    run_status=$(cat "$folder/run.status")
else
    run_room
fi

# The judgements go to $body; summary.txt opens with the verdict and the memory figures of every process.
summary="$folder/summary.txt"
body="$folder/summary.body"
memory="$folder/summary.memory"
load=$(awk -F'\t' 'NR > 1 { n++; s1 += $2; if ($2 > max) max = $2 }
    END { printf "machine load (1 min) mean %.1f, highest %.1f over %d samples, %d processors", s1 / n, max, n, '"$(nproc)"' }' "$folder/load.tsv")
{
    echo "scripts/run exit status $run_status"
    sed -E 's/^/  /' "$folder/run.out"
    echo "$load"
} >"$body"

verdict=0
failed=()
# Deaths: a sample where a process was gone.
dead=$(awk -F'\t' 'NR > 1 && $4 == 0 { print $2 }' "$folder/samples.tsv" | sort -u | tr '\n' ' ')
if [[ -n "$dead" ]]; then
    echo "FAIL died or restarted: $dead" >>"$body"
    failed+=("died")
else
    echo "ok: no process died or was restarted" >>"$body"
fi

# Memory: the resident memory each process holds itself (anonymous and shared-memory pages) at the end
# within 5 % of its value at minute 5 of the hold (a short run: at its middle), either way; open
# descriptors at the end no more than then. Each of the two values is the median of the samples of one
# minute (from minute 5, and the last minute): a heap collected every few seconds swings by a few per cent
# between two samples, and one sample against another would judge that swing rather than growth. The whole resident set (with the file-backed pages of the
# program and its libraries, which come and go with the machine's page cache) is shown beside it; a run
# sampled before the own pages were sampled is judged on the whole resident set.
reference_t=$((hold_s >= 360 ? 300 : hold_s / 20 * 10))
memory_basis="resident memory"
head -n 1 "$folder/samples.tsv" | grep -q own_kb && memory_basis="own resident memory"
awk -F'\t' -v limit_percent=5 -v from="$reference_t" -v window=60 '
    function median(p, lo, hi,    i, n, j, v, tmp) {
        n = 0
        for (i = 1; i <= count[p]; i++)
            if (ts[p, i] >= lo && ts[p, i] < hi) v[++n] = owns[p, i]
        for (i = 2; i <= n; i++) {  # insertion sort: a minute is six samples
            tmp = v[i]
            for (j = i - 1; j >= 1 && v[j] > tmp; j--) v[j + 1] = v[j]
            v[j + 1] = tmp
        }
        return n == 0 ? 0 : (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
    }
    NR == 1 { split_known = ($7 == "own_kb"); what = split_known ? "own" : "rss"; next }
    { t = $1; p = $2; rss = $5; fds = $6; own = split_known ? $7 : $5; file = split_known ? $8 : 0 }
    !(p in first) { first[p] = own; order[++np] = p }
    { ts[p, ++count[p]] = t; owns[p, count[p]] = own }
    t >= from && !(p in ref_t) { ref_rss[p] = rss; ref_fds[p] = fds; ref_t[p] = t }
    { last_rss[p] = rss; last_file[p] = file; last_fds[p] = fds; last_t[p] = t
      if (fds > maxfd[p]) maxfd[p] = fds }
    END {
        bad = 0
        for (k = 1; k <= np; k++) {
            p = order[k]
            ref[p] = (p in ref_t) ? median(p, ref_t[p], ref_t[p] + window) : 0
            last[p] = median(p, last_t[p] - window + 1, last_t[p] + 1)
            change = ref[p] ? (last[p] - ref[p]) * 100 / ref[p] : 100
            rss_change = ref_rss[p] ? (last_rss[p] - ref_rss[p]) * 100 / ref_rss[p] : 0
            state = (change > limit_percent || change < -limit_percent || !ref[p] || last_fds[p] > ref_fds[p]) ? "FAIL" : "ok"
            if (state == "FAIL") bad = 1
            printf "%-4s %-10s %s %6.1f MB in the minute from %d s, %6.1f MB in the last to %d s (%+.2f %%, %+d kB; %.1f MB at the start)",
                state, p, what, ref[p] / 1024, ref_t[p], last[p] / 1024, last_t[p], change, last[p] - ref[p], first[p] / 1024
            if (split_known)
                printf "; rss %.1f to %.1f MB (%+.1f %%, file-backed %.1f MB at the end)", ref_rss[p] / 1024, last_rss[p] / 1024, rss_change, last_file[p] / 1024
            printf "; descriptors %d at %d s, %d at the end, at most %d\n", ref_fds[p], ref_t[p], last_fds[p], maxfd[p]
        }
        exit bad
    }' "$folder/samples.tsv" >"$memory" || failed+=("memory")

# Every member keeps every partner: each hears every other member's tone in its last report, its last
# report lists all partners, and none was removed, asked for again or lost with the room meanwhile.
expected=$((members - 1))
heard=$(grep -cE "partners' tones found ([0-9]+) of \1$" "$folder/run.out" || true)
kept=0
for i in $(seq 1 "$members"); do
    out="$folder/member-$i.out"
    last=$(grep -oE '^report [0-9]+ s: partner ' "$out" | tail -n 1 | awk '{ print $2 }')
    listed=$(grep -cE "^report ${last:-x} s: partner " "$out" || true)
    # Up to the last report: the leave after SIGTERM ends every run.
    held=$(grep -nE '^report ' "$out" | tail -n 1 | cut -d: -f1)
    lost_lines=$(head -n "${held:-0}" "$out" | grep -E '^(removed |the engine left the room|left |asked again for a connection)' || true)
    losses=$(grep -c . <<<"$lost_lines" || true)
    if ((listed == expected && losses == 0)); then
        kept=$((kept + 1))
    else
        echo "  member-$i: $listed partners in its last report (at ${last:-no} s), $losses partners removed, asked for again or the room left before it:" >>"$body"
        head -n 5 <<<"$lost_lines" | sed -E 's/^/    /' >>"$body"
    fi
done
if ((heard == members && kept == members)); then
    echo "ok: every member kept all $expected partners to its last report and hears all their tones" >>"$body"
else
    echo "FAIL: $kept of $members members kept every partner, $heard of $members hear every partner's tone" >>"$body"
    failed+=("partners")
fi

# The recording: complete and readable to its end.
if [[ -s "$folder/recording.wav" ]] && seconds=$(soxi -D "$folder/recording.wav" 2>/dev/null) &&
    sox "$folder/recording.wav" -n stat 2>"$folder/recording.stat"; then
    echo "recording: $(soxi -r "$folder/recording.wav") Hz, $(soxi -c "$folder/recording.wav") channels, $seconds s, $(du -h "$folder/recording.wav" | cut -f1)" >>"$body"
    if awk -v s="$seconds" -v h="$hold_s" 'BEGIN { exit !(s >= h) }'; then
        echo "ok: the recording covers the whole hold and sox reads it to the end" >>"$body"
    else
        echo "FAIL: the recording is $seconds s, shorter than the $hold_s s hold" >>"$body"
        failed+=("recording")
    fi
else
    echo "FAIL: the recording is missing or does not read" >>"$body"
    failed+=("recording")
fi

# Error lines, over every member and both stand-ins: anything a process writes to its standard error
# (veltrano-member writes its failures there), internal log lines of level ERR or worse, and output
# lines that report an error or a failure -- other than the counters and result codes that are zero
# ("0 engine call failures", "err:0", "error:0"). scripts/run's own standard error holds only the
# certificates' and control requests' progress; its exit status is judged.
errors="$folder/error-lines.txt"
: >"$errors"
for file in "$folder"/member-*.err "$folder"/rendezvous.err "$folder"/service.err; do
    [[ -s "$file" ]] && sed -E "s|^|$(basename "$file"): |" "$file" >>"$errors"
done
for file in "$folder"/log-*/*; do
    [[ -f "$file" ]] || continue
    awk -v f="${file#"$folder"/}" '$3 ~ /^(EMERG|ARERT|CRIT|ERR)$/ { print f ": " $0 }' "$file" >>"$errors"
done
for file in "$folder"/member-*.out "$folder"/rendezvous.out "$folder"/service.out; do
    awk -v f="$(basename "$file")" '{
        line = tolower($0); gsub(/(^|[^0-9])0 engine call failures|err(or)?:0([^0-9]|$)/, " ", line)
        if (line ~ /(^|[^a-z])(error|errors|err|failed|failure|failures|fatal|abort|aborted|exception)([^a-z]|$)/) print f ": " $0
    }' "$file" >>"$errors"
done
if ((run_status != 0)); then
    echo "run.out: scripts/run ended with status $run_status" >>"$errors"
fi
error_count=$(wc -l <"$errors")
if ((error_count == 0)); then
    echo "ok: no error lines in the members' and stand-ins' output, standard error and logs" >>"$body"
else
    echo "FAIL: $error_count error lines (all in error-lines.txt), the first:" >>"$body"
    head -n 10 "$errors" | cut -c1-300 | sed -E 's/^/  /' >>"$body"
    failed+=("errors")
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
                m, n, t, lb, mb, nb ? sb / nb : 0, nl ? sl / nl : 0, np, sl2, su, (np && t) ? (sl2 + su) / np / t : 0, imp, drv }' "$folder/member-$i.out" >>"$body"
done

# Resident memory over time.
if command -v gnuplot >/dev/null; then
    own_plot="" rss_plot=""
    for name in "${names[@]}"; do
        awk -F'\t' -v p="$name" 'NR == 1 { split_known = ($7 == "own_kb") }
            NR > 1 && $2 == p { printf "%.2f %.1f %.1f\n", $1 / 60, (split_known ? $7 : $5) / 1024, $5 / 1024 }' \
            "$folder/samples.tsv" >"$folder/rss-$name.dat"
        own_plot+="${own_plot:+, }'$folder/rss-$name.dat' using 1:2 with lines title '$name'"
        rss_plot+="${rss_plot:+, }'$folder/rss-$name.dat' using 1:3 with lines title '$name'"
    done
    if [[ "$memory_basis" == "own resident memory" ]]; then
        plots="set title 'Own resident memory (anonymous and shared-memory pages), judged'
plot $own_plot
set title 'Whole resident set (with the file-backed pages of program and libraries)'
plot $rss_plot"
        layout="2,1" size="1000,900"
    else
        # Sampled before the own pages were: the whole resident set alone, which was judged.
        plots="set title 'Resident memory (the whole resident set), judged'
plot $rss_plot"
        layout="1,1" size="1000,540"
    fi
    gnuplot <<EOF
set terminal pngcairo size $size font ",10"
set output '$folder/memory.png'
set multiplot layout $layout title "$members members, 0-$jitter_ms ms jitter, $drop_percent % loss; dashed: the reference at $reference_t s"
set arrow from $reference_t / 60.0, graph 0 to $reference_t / 60.0, graph 1 nohead dashtype 2
set xlabel "minutes"
set ylabel "MB"
set key outside right
set grid
$plots
unset multiplot
EOF
    echo "plot: $folder/memory.png" >>"$body"
fi

# The verdict first, with every process's memory figures, then the other judgements and the details.
{
    if ((${#failed[@]} == 0)); then
        echo "PASS: $members members, $minutes min held, jitter 0-$jitter_ms ms, $drop_percent % loss per path, recording; every partner kept, $memory_basis of every process at the end within 5 % of its value at $reference_t s, recording complete, no error lines; $load"
    else
        echo "FAIL (${failed[*]}): $members members, $minutes min held, jitter 0-$jitter_ms ms, $drop_percent % loss per path, recording; $load"
        verdict=1
    fi
    cat "$memory"
    cat "$body"
} >"$summary"
rm -f "$body" "$memory"
cat "$summary"
exit "$verdict"
