#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLMASET_BUILD_DIR:-$root/build}"

bash "$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
if [ -x "$build/bin/tolmaset" ]; then
  exec "$build/bin/tolmaset" "$@"
fi
if [ $# -eq 0 ]; then set -- --help; fi
exec "$build/bin/tolmaset-cli" "$@"
