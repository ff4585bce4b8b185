#!/usr/bin/env bash
# Measured one-way latency (click train, both members on one stand-in clock) with the engine's own
# receive-buffer sizing, at each period given (default 128 and 64 frames).
# Usage: bench/loopback/click_latency.sh PROGRAM [SECONDS] [PERIODS...]
set -euo pipefail
program=${1:?usage: click_latency.sh PROGRAM [SECONDS] [PERIODS...]}
seconds=${2:-20}
shift $(( $# >= 2 ? 2 : $# ))
periods=("$@")
[ ${#periods[@]} -gt 0 ] || periods=(128 64)
for frames in "${periods[@]}"; do
    echo "== $frames frames"
    "$program" --clicks --seconds "$seconds" --frames "$frames" --recvbuf-ms 0 --cert-key-bits 2048 2>&1 |
        grep -E "click latency|receive buffer every|audio driver" || true
done
