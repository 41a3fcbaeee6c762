#!/usr/bin/env bash
# Builds the emulator (installing what it needs) in the project's own build directory, then
# starts it in the caller's directory, so relative paths (PROGRAM, --rom, --screenshot, a
# Zx81.Rom beside the caller) mean what the caller means. Arguments go to build/zx81.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DZX81_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build" --target zx81 -j"$(nproc)"
exec "$root/build/zx81" "$@"
