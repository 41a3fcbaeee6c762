#!/usr/bin/env bash
# Builds the emulator (installing what it needs) in the project's own build directory, then
# starts it in the caller's directory, so relative paths (PROGRAM, --rom, --screenshot, a
# Zx81.Rom beside the caller) mean what the caller means. Arguments go to build/zx81.
# What the build prints goes to standard error: standard output is the emulator's alone
# (zx81 --list-tape x.tzx > list.txt).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" >&2
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DZX81_BUILD_TESTS=OFF >&2
cmake --build "$root/build" --target zx81 -j"$(nproc)" >&2
exec "$root/build/zx81" "$@"
