#!/usr/bin/env bash
# Where one running process spends its processor time, thread by thread: each thread's run time (ms per
# second) and wake-ups (per second) over a window, from the kernel's per-thread schedule statistics,
# busiest first. With --label, one gdb snapshot after the window names each thread by the first frame of
# its stack that is not the C library's or a thin wait wrapper's (the process stops for that snapshot,
# after the window).
#
# Usage: bench/member/thread_cpu.sh [--label] PID [SECONDS]
#   e.g. with a room running (build/bench/member/member_room_bench --benchmark_filter=BM_MemberRoom/3/128):
#   bench/member/thread_cpu.sh --label "$(pgrep -f 'veltrano-member.*client-1 ' | head -n 1)" 3
set -euo pipefail
label=0
if [ "${1:-}" = "--label" ]; then
    label=1
    shift
fi
pid=${1:?usage: thread_cpu.sh [--label] PID [SECONDS]}
window=${2:-3}
[ -d "/proc/$pid/task" ] || { echo "no process $pid" >&2; exit 2; }
if [ "$label" -eq 1 ] && ! command -v gdb >/dev/null; then
    echo "missing gdb (apt-get install gdb)" >&2
    exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-thread-cpu-XXXXXX")
trap 'rm -rf "$work"' EXIT

sample() {
    for task in /proc/"$pid"/task/*; do
        # run time (ns), time waiting to run (ns), time slices
        read -r run _ slices 2>/dev/null <"$task/schedstat" && echo "${task##*/} $run $slices"
    done | sort -k1,1
}
sample >"$work/before"
sleep "$window"
sample >"$work/after"

# The first frame of each thread's stack outside libc, the dynamic loader and the thin wait wrappers.
: >"$work/names"
if [ "$label" -eq 1 ]; then
    gdb -p "$pid" -batch -ex "thread apply all bt 30" 2>/dev/null |
        awk '
        /^Thread [0-9]+ .*\(LWP [0-9]+\)/ { match($0, /LWP [0-9]+/); tid = substr($0, RSTART + 4, RLENGTH - 4); next }
        /^#[0-9]+ / && tid != "" && !(tid in name) {
            line = $0
            sub(/^#[0-9]+ +(0x[0-9a-f]+ in )?/, "", line)
            if (line ~ /^(__|_dl|do_futex|epoll_wait|poll|select|nanosleep|start_thread|clone|\?\?|std::|pthread|futex|syscall|rtp_md_|nsgm_md_)/ ||
                line ~ / from \/lib/) next
            sub(/ \(.*$/, "", line)
            name[tid] = line
        }
        END { for (t in name) print t, name[t] }' | sort -k1,1 >"$work/names" || true
fi

join "$work/before" "$work/after" | join -a 1 - "$work/names" |
    awk -v window="$window" '{
        name = ""
        for (i = 6; i <= NF; ++i) name = name (i > 6 ? " " : "") $i
        printf "%8.2f ms/s %7.1f wake-ups/s  thread %s  %s\n", ($4 - $2) / 1e6 / window, ($5 - $3) / window, $1, name
    }' | sort -k1,1 -n -r
