#!/usr/bin/env bash
# Builds (optimised) and runs the benchmarks against the simulators:
#   link      local link, an Alarm write and read through tolmaset-sim --wire-timing
#   firmware  firmware upgrade of 2000 and 200 frames at wire speed
#   remote    remote connect through the LineBox (normal and GSM; also in virtual time)
#   ftdi      longest stall of the owner's event loop while an FTDI port is re-opened each tick
#   diriru    Diriru upload of a full location message at wire speed
#   gui-NAME  a window stall benchmark (bench/bench_gui_NAME.cpp), offscreen
#             unless QT_QPA_PLATFORM says otherwise
# Usage: tools/bench.sh [NAME|all] [ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLMASET_BENCH_DIR:-$root/build-bench}"
which="${1:-all}"
[ $# -gt 0 ] && shift

declare -A binary=([link]=bench_link [firmware]=bench_firmware [remote]=bench_remote
                   [ftdi]=bench_ftdi_stall [diriru]=bench_diriru)
order=(link firmware remote ftdi diriru)
if [[ "$which" == gui-* ]]; then
  bash "$root/tools/install-deps.sh"
  cmake -S "$root" -B "$build-gui" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build-gui" --parallel "$(nproc)" --target "bench_gui_${which#gui-}" tolmaset-sim >/dev/null
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" exec "$build-gui/bin/bench_gui_${which#gui-}" "$@"
fi
if [ "$which" != all ] && [ -z "${binary[$which]:-}" ]; then
  echo "usage: tools/bench.sh [${order[*]// /|}|all] [ARGS...]" >&2
  exit 2
fi

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLMASET_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${binary[@]}" tolmaset-sim >/dev/null
if [ "$which" != all ]; then
  exec "$build/bin/${binary[$which]}" "$@"
fi
for name in "${order[@]}"; do
  "$build/bin/${binary[$name]}"
done
