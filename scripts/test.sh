#!/usr/bin/env bash
# Builds everything (installing what it needs) and runs every test: the suite, then the
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh),
# then each fuzz target over its seeds and the same few thousand inputs derived from them
# on every machine (scripts/fuzz.sh --runs).
#
#   scripts/test.sh                 a test that needs the ROM or a sample program is skipped
#                                   when the file is missing (a line at the end says so)
#   scripts/test.sh --require-rom   such a test fails instead, so that nothing passes by
#                                   being skipped (the CI run)
#
# The ROM and the sample programs are read from $ZX81_SHARED_DIR when it is set, else from
# the folder the build was configured with (ZX81_SHARED_DIR, by default ../shared).
set -euo pipefail
cd "$(dirname "$0")/.."

while (($#)); do
  case "$1" in
    --require-rom) export ZX81_REQUIRE_ROM=1; shift ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

scripts/setup.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZX81_BUILD_TESTS=ON >/dev/null

shared="${ZX81_SHARED_DIR:-$(sed -n 's/^ZX81_SHARED_DIR:[A-Z]*=//p' build/CMakeCache.txt)}"
shared="$(realpath -m "$shared")"
missing=""
[[ -f "$shared/roms/Zx81.Rom" ]] || missing="ZX81 ROM at $shared/roms/Zx81.Rom"
if [[ -z "$missing" ]] && ! compgen -G "$shared/programs/*.p" >/dev/null; then
  missing="sample programs at $shared/programs/*.p"
fi
supply="set ZX81_SHARED_DIR to the folder that holds roms/Zx81.Rom and programs/ (README, \"Running the tests\")"
if [[ -n "$missing" ]]; then
  if [[ "${ZX81_REQUIRE_ROM:-0}" != 0 ]]; then
    echo "test.sh: no $missing, and --require-rom wants every test to run: $supply" >&2
    exit 1
  fi
  echo "test.sh: no $missing: the tests that need it will be skipped" >&2
fi

cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")
if [[ -z "$missing" ]]; then
  # Once more as a clone without the ROM and samples runs it: every test that needs them
  # must skip, not fail (a skip inside a helper does not end the test that called it).
  echo "test.sh: the suite again without the ROM and the sample programs"
  noshared="$(mktemp -d)"
  trap 'rm -rf "$noshared"' EXIT
  (cd build && ZX81_SHARED_DIR="$noshared" ZX81_REQUIRE_ROM=0 ctest --output-on-failure -j"$(nproc)")
fi
scripts/sanitize.sh
scripts/fuzz.sh --runs 4000
if [[ -n "$missing" ]]; then
  echo "test.sh: no $missing: the tests that need it were skipped; to run them, $supply" >&2
fi
