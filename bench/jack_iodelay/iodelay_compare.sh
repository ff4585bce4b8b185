#!/usr/bin/env bash
# Added round trip through JACK, measured with jack_iodelay in one run for three paths on one private
# dummy server per period:
#   direct   jack_delay:out -> jack_delay:in (the measurement's own base)
#   veltrano jack_delay:out -> VELTRANO:in_1, VELTRANO:out_1 -> jack_delay:in, member 2 echoing
#   zita     jack_delay:out -> zita-j2n (16-bit PCM over 127.0.0.1) -> zita-n2j -> jack_delay:in,
#            at the smallest added buffer that locks here (--buff 2 ms; 0 and 1 do not hold a lock)
#   twojack  jack_delay:out -> VELTRANO:in_1 -> member 2, the second JACK client VELTRANO-2 of the same
#            server, echoing -> VELTRANO:out_1 -> jack_delay:in: the network crossed twice, both ends on
#            the server's clock, as a two-ended peer is measured
#   jacktrip (when the Debian package jacktrip is installed) jack_delay:out -> client jtc:send_1, P2P over
#            127.0.0.1 at -q 2 to the server jts, whose receive_1 is looped to its send_1, back to
#            jtc:receive_1 -> jack_delay:in: the same two crossings; the ratio twojack / jacktrip follows
# Prints per path: median, median minus one period, p10, p90 (ms) and the readings above 100 ms, for the
# two-crossing path each member's receive buffer, and per period the cycles the server started late.
#
# The server's cycle thread runs at first-in-first-out priority JACKD_PRIORITY (70), above the audio
# threads of the program (47) and of the machine's other audio work: at JACK's default (10) a loaded
# machine holds it back, the dummy driver skips the cycles it missed, its clock falls behind real time
# (1.5 % at 128 frames, 7 % at 64 here) and member 2, on the stand-in's real-time clock, hears a slow
# sender: its receive buffer grows to 30 ms.
#
# Then, in the same run, the same periods on a headless PipeWire with WirePlumber (private runtime folder
# and session bus, every process stopped by its pid), everything under pw-jack:
#   pw-veltrano jack_delay:out -> VELTRANO:in_1, VELTRANO:out_1 -> jack_delay:in, member 2 echoing; the
#               program holds PipeWire's quantum at the period, so jack_iodelay runs at it as well
# PipeWire carries nothing from a client's own outputs to its own inputs within a cycle, so the direct
# path has no PipeWire row; its base is the period, as on the dummy server. The graph's forced quantum is
# printed before and after: the program gives it back.
# VELTRANO_BENCH_PIPEWIRE=0 leaves PipeWire out; it is left out as well when pipewire is not installed.
#
# Usage: bench/jack_iodelay/iodelay_compare.sh BUILD_DIR [SECONDS] [PERIODS...]
#   BUILD_DIR holds app/linux/rigs/loopback/veltrano-loopback (an optimised build).
#   VELTRANO_BENCH_INSTALL=1 installs zita-njbridge with apt-get when zita-j2n is missing.
set -euo pipefail

build=${1:?usage: iodelay_compare.sh BUILD_DIR [SECONDS] [PERIODS...]}
seconds=${2:-20}
shift $(( $# >= 2 ? 2 : $# ))
periods=("$@")
[ ${#periods[@]} -gt 0 ] || periods=(128 64)
program="$build/app/linux/rigs/loopback/veltrano-loopback"
[ -x "$program" ] || { echo "no $program" >&2; exit 2; }
for tool in jackd jack_iodelay jack_connect stdbuf; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs JACK)" >&2; exit 2; }
done
if ! command -v zita-j2n >/dev/null; then
    if [ "${VELTRANO_BENCH_INSTALL:-0}" = 1 ]; then
        apt-get install -y zita-njbridge >/dev/null
    else
        echo "zita-j2n missing: apt-get install zita-njbridge, or VELTRANO_BENCH_INSTALL=1" >&2
        exit 2
    fi
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-iodelay-XXXXXX")
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

wait_for_port() {  # server port
    for _ in $(seq 100); do
        JACK_DEFAULT_SERVER=$1 jack_lsp 2>/dev/null | grep -qx "$2" && return 0
        sleep 0.1
    done
    echo "port $2 did not appear" >&2
    return 1
}

# Reads jack_iodelay's "<frames> frames <ms> ms total roundtrip latency" lines; prints the figures.
summarise() {  # label log period_ms
    awk '/ ms total roundtrip latency/ { print $3 + 0 }' "$2" | sort -n | awk -v label="$1" -v period="$3" '
        { v[++n] = $1; if ($1 > 100) over++ }
        END {
            if (n == 0) { printf "%-9s no readings\n", label; exit }
            i10 = int(n * 0.1) + 1; i90 = int(n * 0.9); if (i90 < 1) i90 = 1
            med = v[int((n + 1) / 2)]
            printf "%-9s %4d readings  median %7.2f ms  minus one period %7.2f ms  p10 %7.2f  p90 %7.2f  over 100 ms: %d\n",
                   label, n, med, med - period, v[i10], v[i90], over + 0
        }'
}

measure() {  # label server [runner] -> log file
    local log="$work/$1.log"
    if [ -n "$2" ]; then
        JACK_DEFAULT_SERVER=$2 ${3:-} stdbuf -oL jack_iodelay >"$log" 2>&1 &
    else
        ${3:-} stdbuf -oL jack_iodelay >"$log" 2>&1 &
    fi
    local pid=$!
    pids+=("$pid")
    echo "$pid" >"$work/$1.pid"
}

for period in "${periods[@]}"; do
    server="veltrano-iodelay-$$-$period"
    jackd -n "$server" -P "${JACKD_PRIORITY:-70}" -d dummy -r 48000 -p "$period" >"$work/jackd-$period.log" 2>&1 &
    jackd_pid=$!
    pids+=("$jackd_pid")
    export JACK_DEFAULT_SERVER=$server
    for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
    period_ms=$(awk -v p="$period" 'BEGIN { printf "%.4f", p * 1000 / 48000 }')
    echo "== period $period frames ($period_ms ms), 48000 Hz, $seconds s per path"

    # direct
    measure direct "$server"
    wait_for_port "$server" jack_delay:out
    jack_connect jack_delay:out jack_delay:in
    sleep "$seconds"
    kill "$(cat "$work/direct.pid")"; wait "$(cat "$work/direct.pid")" 2>/dev/null || true
    summarise direct "$work/direct.log" "$period_ms"

    # veltrano: the program connects its own ports; its run ends on its own
    measure veltrano "$server"
    wait_for_port "$server" jack_delay:out
    "$program" --audio jack --jack-in jack_delay:out --jack-out jack_delay:in --echo \
        --frames "$period" --seconds "$((seconds + 8))" --recvbuf-ms "${VELTRANO_RECVBUF_MS:-0}" \
        >"$work/veltrano-program.log" 2>&1 || { echo "veltrano-loopback failed:" >&2; tail -5 "$work/veltrano-program.log" >&2; }
    kill "$(cat "$work/veltrano.pid")"; wait "$(cat "$work/veltrano.pid")" 2>/dev/null || true
    # Readings before both members hear each other are the loop's silence: judge the last $seconds s.
    tail -n "$((seconds * 4))" "$work/veltrano.log" >"$work/veltrano-steady.log"
    summarise veltrano "$work/veltrano-steady.log" "$period_ms"
    grep -E "total delay|receive buffer every|tone check|session cpu|JACK path" "$work/veltrano-program.log" | sed 's/^/          /' || true

    # zita pair at its smallest added buffer
    udp_port=$((30000 + $$ % 10000))
    zita-n2j --jname n2j --buff "${ZITA_BUFF_MS:-2}" --chan 1 127.0.0.1 "$udp_port" >"$work/n2j.log" 2>&1 &
    pids+=("$!"); n2j=$!
    zita-j2n --jname j2n --chan 1 --16bit 127.0.0.1 "$udp_port" >"$work/j2n.log" 2>&1 &
    pids+=("$!"); j2n=$!
    measure zita "$server"
    wait_for_port "$server" jack_delay:out
    wait_for_port "$server" n2j:out_1
    wait_for_port "$server" j2n:in_1
    jack_connect jack_delay:out j2n:in_1
    jack_connect n2j:out_1 jack_delay:in
    sleep "$((seconds + 4))"
    kill "$(cat "$work/zita.pid")" "$n2j" "$j2n"; wait "$n2j" "$j2n" 2>/dev/null || true
    tail -n "$((seconds * 4))" "$work/zita.log" >"$work/zita-steady.log"
    summarise zita "$work/zita-steady.log" "$period_ms"

    # twojack: both members on this server, member 2 echoing
    measure twojack "$server"
    wait_for_port "$server" jack_delay:out
    "$program" --audio jack --member2 jack --echo --jack-in jack_delay:out --jack-out jack_delay:in \
        --frames "$period" --seconds "$((seconds + 8))" --recvbuf-ms "${VELTRANO_RECVBUF_MS:-0}" \
        >"$work/twojack-program.log" 2>&1 || { echo "veltrano-loopback --member2 jack failed:" >&2; tail -5 "$work/twojack-program.log" >&2; }
    kill "$(cat "$work/twojack.pid")"; wait "$(cat "$work/twojack.pid")" 2>/dev/null || true
    tail -n "$((seconds * 4))" "$work/twojack.log" >"$work/twojack-steady.log"
    twojack_line=$(summarise twojack "$work/twojack-steady.log" "$period_ms")
    echo "$twojack_line"
    grep -E "hears member|receive buffer every|JACK path|JACK client:" "$work/twojack-program.log" | sed 's/^/          /' || true

    if command -v jacktrip >/dev/null; then
        jt_port=$((20000 + ($$ % 5000) * 2))
        jacktrip -s -n 1 -q 2 -J jts -D -B "$jt_port" -P "$((jt_port + 1))" >"$work/jts.log" 2>&1 &
        pids+=("$!"); jts=$!
        jacktrip -c 127.0.0.1 -n 1 -q 2 -J jtc -D -B "$((jt_port + 1))" -P "$jt_port" >"$work/jtc.log" 2>&1 &
        pids+=("$!"); jtc=$!
        measure jacktrip "$server"
        wait_for_port "$server" jack_delay:out
        wait_for_port "$server" jts:receive_1
        wait_for_port "$server" jtc:send_1
        jack_connect jts:receive_1 jts:send_1
        jack_connect jack_delay:out jtc:send_1
        jack_connect jtc:receive_1 jack_delay:in
        sleep "$((seconds + 4))"
        kill "$(cat "$work/jacktrip.pid")" "$jtc" "$jts"; wait "$jtc" "$jts" 2>/dev/null || true
        tail -n "$((seconds * 4))" "$work/jacktrip.log" >"$work/jacktrip-steady.log"
        jacktrip_line=$(summarise jacktrip "$work/jacktrip-steady.log" "$period_ms")
        echo "$jacktrip_line"
        # Added round trip (median minus one period) of the two-crossing path against the JackTrip pair's.
        awk -v a="$twojack_line" -v b="$jacktrip_line" 'BEGIN {
            split(a, x, "minus one period"); split(b, y, "minus one period")
            va = x[2] + 0; vb = y[2] + 0
            if (vb > 0) printf "ratio     twojack / jacktrip added round trip: %.2f\n", va / vb
        }'
    else
        echo "jacktrip  not installed (apt-get install jacktrip): no JackTrip pair measured"
    fi

    kill "$jackd_pid"; wait "$jackd_pid" 2>/dev/null || true
    # The dummy driver's "Process XRun": a cycle ended after the next was due; the driver starts its count
    # afresh from there, so the time it was behind is lost to the server's clock.
    echo "server    $(grep -c "Process XRun" "$work/jackd-$period.log" || true) late cycles over the three paths (priority ${JACKD_PRIORITY:-70})"
    unset JACK_DEFAULT_SERVER
done

# The same periods on a headless PipeWire.
if [ "${VELTRANO_BENCH_PIPEWIRE:-1}" = 1 ] && command -v pipewire >/dev/null && command -v wireplumber >/dev/null \
    && command -v pw-jack >/dev/null && command -v dbus-daemon >/dev/null; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-iodelay-pw-XXXXXX")
    export XDG_RUNTIME_DIR=$runtime DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
    unset PIPEWIRE_REMOTE JACK_DEFAULT_SERVER
    dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" >"$work/dbus.log" 2>&1 &
    pw_pids=("$!")
    for _ in $(seq 100); do [ -S "$runtime/bus" ] && break; sleep 0.1; done
    pipewire >"$work/pipewire.log" 2>&1 &
    pw_pids+=("$!")
    for _ in $(seq 100); do [ -S "$runtime/pipewire-0" ] && break; sleep 0.1; done
    wireplumber >"$work/wireplumber.log" 2>&1 &
    pw_pids+=("$!")
    pids+=("${pw_pids[@]}")
    sleep 1
    pw_wait_for_port() {  # port
        for _ in $(seq 100); do
            pw-jack jack_lsp 2>/dev/null | grep -qx "$1" && return 0
            sleep 0.1
        done
        echo "port $1 did not appear" >&2
        return 1
    }
    before=$(pw-metadata -n settings 0 clock.force-quantum 2>/dev/null | grep -o "value:'[^']*'" || true)
    for period in "${periods[@]}"; do
        period_ms=$(awk -v p="$period" 'BEGIN { printf "%.4f", p * 1000 / 48000 }')
        echo "== PipeWire, period $period frames ($period_ms ms), 48000 Hz, $seconds s per path"
        measure pw-veltrano "" pw-jack
        pw_wait_for_port jack_delay:out
        pw-jack "$program" --audio jack --jack-in jack_delay:out --jack-out jack_delay:in --echo \
            --frames "$period" --seconds "$((seconds + 8))" --recvbuf-ms "${VELTRANO_RECVBUF_MS:-0}" \
            >"$work/pw-veltrano-program.log" 2>&1 || { echo "pw-jack veltrano-loopback failed:" >&2; tail -5 "$work/pw-veltrano-program.log" >&2; }
        kill "$(cat "$work/pw-veltrano.pid")"; wait "$(cat "$work/pw-veltrano.pid")" 2>/dev/null || true
        tail -n "$((seconds * 4))" "$work/pw-veltrano.log" >"$work/pw-veltrano-steady.log"
        summarise pw-veltrano "$work/pw-veltrano-steady.log" "$period_ms"
        grep -E "audio: member 1|JACK server is PipeWire|total delay|JACK path" "$work/pw-veltrano-program.log" | sed 's/^/          /' || true
    done
    after=$(pw-metadata -n settings 0 clock.force-quantum 2>/dev/null | grep -o "value:'[^']*'" || true)
    echo "PipeWire  clock.force-quantum before the runs ${before:-unset}, after ${after:-unset}"
    for pid in "${pw_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pw_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$runtime"
else
    echo "PipeWire  not measured (VELTRANO_BENCH_PIPEWIRE=0, or pipewire, wireplumber or pw-jack missing)"
fi
