#!/usr/bin/env bash
# Installs the Debian packages Zarnok needs, then configures and builds it into build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config
          libsdl2-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri
          libopenal-dev libalut-dev libvorbis-dev libogg-dev
          libgtest-dev libgmock-dev libbenchmark-dev libenet-dev
          libfreetype-dev fonts-dejavu-core espeak-ng
          xvfb xauth xdotool python3 clang libclang-rt-14-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
