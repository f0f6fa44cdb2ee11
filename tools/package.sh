#!/usr/bin/env bash
# Builds the Debian package of TolmaSet into the build folder and prints its
# path. The programs are built as tools/test.sh builds them and stripped in
# the package; dpkg-shlibdeps computes the runtime dependencies.
# Usage: tools/package.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TOLMASET_BUILD_DIR:-$root/build}"

# dpkg-shlibdeps (dpkg-dev) finds the libraries' packages; CPack picks the
# binaries to look at with file.
bash "$root/tools/install-deps.sh" dpkg-dev file
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMASET_BUILD_GUI=ON \
  ${TOLMASET_CMAKE_ARGS:-} >/dev/null
# What the package holds, not the tests.
cmake --build "$build" --parallel "$(nproc)" --target tolmaset tolmaset-cli tolmaset-sim man_pages
rm -f "$build"/tolmaset_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/tolmaset_*.deb
