#!/usr/bin/env bash
# Start-up and memory of the whole desktop program (bench/application/app_bench.py says what is measured).
# Builds the program optimised into build/bench-app (Release, without the tests, with automation so that
# WebKitWebDriver can open its tool windows; the shipped build/release stays without automation), then
# runs the benchmark under Xvfb on the window tests' private session bus, with their stand-ins.
#
# Usage: bench/application/app_bench.sh [RUNS]   (5 runs of each measurement by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-5}
build="$root/build/bench-app"
# shellcheck source=../../scripts/lib/compiler_cache.sh
source "$root/scripts/lib/compiler_cache.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELTRANO_BUILD_TESTS=OFF \
    -DVELTRANO_BUILD_BENCH=OFF -DVELTRANO_SHELL_AUTOMATION=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-4}" --target veltrano >&2
exec xvfb-run -a -s "-screen 0 1920x1080x24" \
    dbus-run-session --config-file="$root/tests/gui/session-bus.conf" \
    env PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$root/bench/application/app_bench.py" \
    "$build/app/linux/ui/app/veltrano" "$runs"
