#!/usr/bin/env bash
# Many rounds of a member who joins while the owner's settings panel is open, in many copies at once,
# beside busy processes: the engine test that runs three rounds in the suite, run here until a fault that
# shows once in a few hundred rounds shows. Each copy's verdict is the test's own (its waits end on
# conditions, with deadlines); the script counts the copies that failed and prints their messages (the
# engine's reasons from the log).
#
# With CHURN above 0, everything runs in a network namespace of its own (it ends with the script), where
# CHURN processes keep binding and closing wildcard UDP sockets of ports the system chooses, holding about
# 1000 each, as parallel tests do: a port the test room let go before a member's engine bound it is then
# soon taken. Nothing of that reaches the machine's other processes.
#
# Usage: bench/panel_join/panel_join_stress.sh [COPIES] [ROUNDS] [BUSY] [CHURN]
#   COPIES test processes at once (30), ROUNDS rounds each (30), BUSY busy-looping processes beside them
#   (the machine's processor count), CHURN port-churning processes (0). The sanitizer tree must be built:
#   cmake --build build/asan-ubsan --target qlapp_engine_room_tests
#   VELTRANO_PANEL_TEST overrides the test program's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
copies=${1:-30}
rounds=${2:-30}
busy=${3:-$(nproc)}
churn=${4:-0}
test_bin=${VELTRANO_PANEL_TEST:-$root/build/asan-ubsan/tests/common/application/engine/qlapp_engine_room_tests}
[ -x "$test_bin" ] || { echo "missing $test_bin (build qlapp_engine_room_tests)" >&2; exit 2; }

if [ "$churn" -gt 0 ] && [ -z "${VELTRANO_PANEL_JOIN_NETNS:-}" ]; then
    exec unshare --net -- env VELTRANO_PANEL_JOIN_NETNS=1 VELTRANO_PANEL_TEST="$test_bin" \
        bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$copies" "$rounds" "$busy" "$churn"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-panel-join-XXXXXX")
load_pids=()
cleanup() {
    for pid in "${load_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 1 "$busy"); do
    sh -c 'while :; do :; done' &
    load_pids+=("$!")
done
for _ in $(seq 1 "$churn"); do
    python3 -c '
import collections, socket, time
held = collections.deque()
while True:
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("0.0.0.0", 0))
    held.append(s)
    if len(held) > 1000:
        held.popleft().close()
    time.sleep(0.001)
' &
    load_pids+=("$!")
done

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export VELTRANO_PANEL_JOIN_ROUNDS=$rounds
start=$(date +%s)
test_pids=()
for i in $(seq 1 "$copies"); do
    "$test_bin" --gtest_filter='SettingsPanelJoinTest.*' >"$work/$i.log" 2>&1 &
    test_pids+=("$!")
done
failed=0
for i in "${!test_pids[@]}"; do
    if ! wait "${test_pids[$i]}"; then
        failed=$((failed + 1))
        echo "--- copy $((i + 1)) failed:"
        grep -E -A12 'Failure$' "$work/$((i + 1)).log" | head -40 || tail -20 "$work/$((i + 1)).log"
    fi
done
echo "copies: $copies, rounds each: $rounds, busy: $busy, churn: $churn, load at the end: $(cut -d' ' -f1 /proc/loadavg)"
echo "failed copies: $failed of $copies in $(($(date +%s) - start)) s"
[ "$failed" -eq 0 ]
