#!/usr/bin/env bash
# Installs every Debian package the project needs that is not installed yet.
# Quick when everything is present: it only asks dpkg.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache clang-format git clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcgal-dev libglm-dev
  libboost-serialization-dev libboost-log-dev libboost-thread-dev libcereal-dev libmimalloc-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev xvfb glslang-tools
  libfreeimage-dev libpng-dev
  libavcodec-dev libavformat-dev libswscale-dev pkg-config
  libftgl-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  openjdk-17-jdk-headless openjdk-17-jdk junit5 python3
  libjts-java libvecmath-java
  libvtk9-dev libvtk9-java
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
