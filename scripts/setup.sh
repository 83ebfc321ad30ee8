#!/usr/bin/env bash
# Installs what this project needs on Debian 12 (only the packages that are
# missing) and builds it. Sourced by run.sh and test.sh.
set -euo pipefail

KV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KV_PACKAGES=(
  g++ make cmake pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-webengine-dev qt6-declarative-dev qt6-qpa-plugins libqt6printsupport6 qt6-gtk-platformtheme
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-wqy-microhei qt6-translations-l10n
  xvfb openbox xdotool x11-utils imagemagick libxcb1-dev
  acl mold
)

kv_install() {
  local missing=()
  for p in "${KV_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# kv_build DIR [cmake options...]
kv_build() {
  local dir="$1"
  shift
  cmake -S "$KV_ROOT" -B "$KV_ROOT/$dir" "$@" >/dev/null
  cmake --build "$KV_ROOT/$dir" -j"$(nproc)"
}
