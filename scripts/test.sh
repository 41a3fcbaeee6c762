#!/usr/bin/env bash
# Builds everything (installing what it needs) and runs every test: the suite, then the
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer (scripts/sanitize.sh),
# then each fuzz target over its seeds and the same few thousand inputs derived from them
# on every machine (scripts/fuzz.sh --runs).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZX81_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure -j"$(nproc)")
scripts/sanitize.sh
scripts/fuzz.sh --runs 4000
