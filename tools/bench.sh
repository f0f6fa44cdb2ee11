#!/usr/bin/env bash
# Builds (optimised) and runs the benchmarks against tolmaset-sim --wire-timing
# on a pseudo-terminal: the local link (an Alarm write and read), the
# firmware upgrade (2000 and 200 frames) and the Diriru upload (a full
# location message).
# Usage: tools/bench.sh [link|firmware|diriru|all] [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLMASET_BENCH_DIR:-$root/build-bench}"
which="${1:-all}"
[ $# -gt 0 ] && shift

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMASET_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bench_link bench_firmware bench_diriru tolmaset-sim >/dev/null
case "$which" in
  link) exec "$build/bin/bench_link" "$@" ;;
  firmware) exec "$build/bin/bench_firmware" "$@" ;;
  diriru) exec "$build/bin/bench_diriru" "$@" ;;
  all) "$build/bin/bench_link" "$@" && "$build/bin/bench_firmware" && "$build/bin/bench_diriru" ;;
  *) echo "usage: tools/bench.sh [link|firmware|diriru|all] [ARGS...]" >&2; exit 2 ;;
esac
