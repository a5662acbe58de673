#!/usr/bin/env bash
# Installs what the builds, tests and the viewer need on a Debian machine, only when missing.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
          libgtest-dev libbenchmark-dev libpng-dev zlib1g-dev valgrind
          libtinyobjloader-dev libtinygltf-dev nlohmann-json3-dev libstb-dev librapidxml-dev
          libosmesa6-dev assimp-utils
          mingw-w64 wine wine64 xvfb xdotool imagemagick x11-utils file zip unzip python3 nsis)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
