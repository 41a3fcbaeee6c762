#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are missing.
set -euo pipefail

packages=(build-essential cmake pkg-config libsdl2-dev libcli11-dev libpng-dev libspectrum-dev
          libsndfile1-dev zlib1g-dev)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(googletest libgtest-dev libbenchmark-dev libz80ex-dev z80dasm pasmo z80asm
             xvfb xauth xdotool xclip valgrind
             clang-14 libclang-rt-14-dev llvm-14)  # libFuzzer; llvm-symbolizer for its reports
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
