#!/usr/bin/env bash
# Installs the Debian packages Zarnok needs, then configures and builds it into build/bin.
# Arguments go to the configure step (scripts/test.sh asks for warnings as errors).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config
          libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
          libopenal-dev libalut-dev libvorbis-dev libogg-dev
          libgtest-dev libgmock-dev libenet-dev
          libfreetype-dev fonts-dejavu-core
          zlib1g-dev desktop-file-utils appstream file dpkg-dev lintian
          xvfb xauth xdotool python3 clang libclang-rt-14-dev clang-format
          libmicrohttpd-dev libsqlite3-dev libpq-dev postgresql nftables iproute2)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "Run this script as root, or install sudo first (as root: apt-get install sudo)." >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  # Through env, so the setting survives sudo's cleaned environment.
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j "$jobs"
