#!/usr/bin/env bash
# Join to first audio on loopback: the time from "member 2 joined" (the room answered) to the line where
# member 2 has added member 1 (DTLS done, the audio session running), stamped as the program prints them.
# Certificates are made before the join (--cert-key-bits 2048 keeps that short).
#
# Usage: bench/loopback/join_time.sh PROGRAM [RUNS] [extra program options...]
set -euo pipefail
program=${1:?usage: join_time.sh PROGRAM [RUNS] [options...]}
runs=${2:-5}
shift $(( $# >= 2 ? 2 : $# ))
for run in $(seq "$runs"); do
    "$program" --seconds 1 --cert-key-bits 2048 "$@" 2>&1 | while IFS= read -r line; do
        printf '%s %s\n' "$(date +%s.%N)" "$line"
    done | awk -v run="$run" '
        / member 2 joined / { joined = $1 }
        / member 2: added / { added = $1 }
        END { if (joined && added) printf "run %d: %.0f ms from member 2 joined to member 2 added\n", run, 1000 * (added - joined);
              else printf "run %d: no join seen\n", run }'
done
