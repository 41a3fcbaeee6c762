#!/usr/bin/env bash
# Builds the emulator (installing what it needs) and starts it; arguments go to build/zx81.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZX81_BUILD_TESTS=OFF >/dev/null
cmake --build build --target zx81 -j"$(nproc)"
exec build/zx81 "$@"
