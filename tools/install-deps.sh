#!/usr/bin/env bash
# Installs every build and test dependency by Debian package name, and the
# extra packages named as arguments (tools/package.sh names its own); the
# argument "fuzz" stands for clang and its libFuzzer runtime. Idempotent:
# packages already present are not fetched again.
# Usage: tools/install-deps.sh [fuzz] [PACKAGE...]
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-serialport-dev
  qt6-multimedia-dev
  libftdi1-dev
  xvfb xauth poppler-utils
  desktop-file-utils appstream
)
for extra in "$@"; do
  if [ "$extra" = fuzz ]; then
    PACKAGES+=(clang libclang-rt-dev)
  else
    PACKAGES+=("$extra")
  fi
done

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
