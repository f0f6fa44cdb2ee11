#!/usr/bin/env bash
# Builds (optimised) and runs the benchmarks against tolmaset-sim --wire-timing
# on a pseudo-terminal: the local link (an Alarm write and read), the
# firmware upgrade (2000 and 200 frames), the remote connect through the
# LineBox (normal and GSM; also in virtual time) and, in virtual time, the
# remote read of all groups and the remote write of all groups; and the longest stall of the
# owner's event loop while the link re-opens an FTDI port every tick.
# Usage: tools/bench.sh [link|firmware|remote|ftdi|all] [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLMASET_BENCH_DIR:-$root/build-bench}"
which="${1:-all}"
[ $# -gt 0 ] && shift

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMASET_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target bench_link bench_firmware bench_remote bench_ftdi_stall tolmaset-sim >/dev/null
case "$which" in
  link) exec "$build/bin/bench_link" "$@" ;;
  firmware) exec "$build/bin/bench_firmware" "$@" ;;
  remote) exec "$build/bin/bench_remote" "$@" ;;
  ftdi) exec "$build/bin/bench_ftdi_stall" "$@" ;;
  all) "$build/bin/bench_link" "$@" && "$build/bin/bench_firmware" && "$build/bin/bench_remote" && "$build/bin/bench_ftdi_stall" ;;
  *) echo "usage: tools/bench.sh [link|firmware|remote|ftdi|all] [ARGS...]" >&2; exit 2 ;;
esac
