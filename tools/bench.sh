#!/usr/bin/env bash
# Builds (optimised) and runs the link benchmark: an Alarm write and read
# through tolmaset-sim --wire-timing on a pseudo-terminal.
# Usage: tools/bench.sh [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLMASET_BENCH_DIR:-$root/build-bench}"

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMASET_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bench_link tolmaset-sim >/dev/null
exec "$build/bin/bench_link" "$@"
