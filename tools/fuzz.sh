#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs one of them in a single process.
# New inputs stay in the build tree (build-fuzz/tests/fuzz/work/TARGET) and
# grow from run to run; a crash, hang or failed check leaves its input in
# build-fuzz/tests/fuzz/findings/.
# Usage: tools/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...]   (default 300 s)
#        tools/fuzz.sh --list
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLMASET_FUZZ_DIR:-$root/build-fuzz}"

usage() {
  echo "usage: tools/fuzz.sh TARGET [SECONDS] [LIBFUZZER OPTIONS...] | --list" >&2
  exit 2
}
[ $# -ge 1 ] || usage

bash "$root/tools/install-deps.sh" fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="${TOLMASET_FUZZ_CXX:-clang++}" \
  -DTOLMASET_FUZZ=ON ${TOLMASET_CMAKE_ARGS:-} >/dev/null
list="$build/tests/fuzz/targets.txt"

if [ "$1" = "--list" ]; then
  cut -d' ' -f1 "$list"
  exit 0
fi
target="$1"
seconds="${2:-300}"
shift
[ $# -gt 0 ] && shift
maxlen="$(awk -v t="$target" '$1 == t { print $2 }' "$list")"
if [ -z "$maxlen" ]; then
  echo "unknown fuzz target '$target'; the targets are:" >&2
  cut -d' ' -f1 "$list" >&2
  exit 2
fi

cmake --build "$build" --target "fuzz_$target" >/dev/null
fuzz="$build/tests/fuzz"
mkdir -p "$fuzz/work/$target" "$fuzz/findings"
exec "$build/bin/fuzz_$target" -max_len="$maxlen" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$fuzz/findings/$target-" "$@" "$fuzz/work/$target" "$root/tests/fuzz/corpus/$target"
