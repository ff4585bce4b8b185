#!/usr/bin/env bash
# The two-member program in its steady state: after both members were added (key generation and
# handshakes left out), a window of WINDOW seconds is sampled from /proc for CPU time, context switches
# (all threads, voluntary and not), threads and resident memory. Received packets are counted as one per
# cycle per member (codec 0 sends one datagram per cycle).
#
# Usage: bench/loopback/steady_state.sh PROGRAM [FRAMES] [WINDOW] [extra program options...]
#   (pass --audio standin to a program that has --audio, so that a running JACK server is not used)
set -euo pipefail
program=${1:?usage: steady_state.sh PROGRAM [FRAMES] [WINDOW] [options...]}
frames=${2:-128}
window=${3:-20}
shift $(( $# >= 3 ? 3 : $# ))
rate=48000
out=$(mktemp "${TMPDIR:-/tmp}/veltrano-steady-XXXXXX")
trap 'rm -f "$out"' EXIT

"$program" --frames "$frames" --seconds "$((window + 10))" "$@" >"$out" 2>&1 &
pid=$!
for _ in $(seq 600); do
    grep -q "member 2: added" "$out" && break
    kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; exit 1; }
    sleep 0.1
done
sleep 3  # let the receive buffers settle

switches() {
    cat /proc/"$pid"/task/*/status 2>/dev/null |
        awk '/^voluntary_ctxt_switches|^nonvoluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'
}
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$pid"/stat; }

s0=$(switches); c0=$(cpu_ticks); t0=$(date +%s.%N)
sleep "$window"
s1=$(switches); c1=$(cpu_ticks); t1=$(date +%s.%N)
threads=$(ls /proc/"$pid"/task | wc -l)
rss_kib=$(awk '/^VmRSS/ { print $2 }' /proc/"$pid"/status)
wait "$pid" || true
hz=$(getconf CLK_TCK)
awk -v s0="$s0" -v s1="$s1" -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
    -v rate="$rate" -v frames="$frames" -v threads="$threads" -v rss="$rss_kib" 'BEGIN {
    wall = t1 - t0; cpu_ms = 1000 * (c1 - c0) / hz
    packets = 2 * wall * rate / frames
    printf "frames %d: cpu %.1f ms per second of audio (%.1f per member), %.0f context switches per second, %.2f per received packet, %d threads, RSS %.0f MiB (%.0f per member)\n",
        frames, cpu_ms / wall, cpu_ms / wall / 2, (s1 - s0) / wall, (s1 - s0) / packets, threads, rss / 1024, rss / 2048
}'
grep -E "tone check|total delay" "$out" || true
