#!/usr/bin/env bash
# Formats the project's own C++ files with clang-format; --check lists files that differ and shows the diff.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' '*.hpp')
if [ "${1:-}" = "--check" ]; then
    status=0
    for f in $files; do
        if ! diff -u "$f" <(clang-format "$f") >/tmp/format.diff; then
            echo "$f"; cat /tmp/format.diff; status=1
        fi
    done
    exit $status
fi
clang-format -i $files
