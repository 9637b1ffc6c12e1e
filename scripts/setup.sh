#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing. graphviz draws
# the graph viewer's pictures (graph-export to .svg or .png); Clang and its runtime libraries
# (libFuzzer, the sanitizers) build the fuzz targets.
set -euo pipefail
packages=(cmake ninja-build g++ g++-multilib libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev libsimdjson-dev libcapstone-dev libdw-dev libedit-dev pkg-config clang-format
          graphviz binutils clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
