#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (in build-asan/)
# and runs the whole test suite there; run by scripts/test.sh. Any memory error, undefined
# behaviour or leak fails the test it happens in. The only leaks excused are SDL's and
# D-Bus's, named in tests/sanitizer/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DZX81_SANITIZE=ON -DZX81_BUILD_TESTS=ON >/dev/null
cmake --build build-asan -j"$(nproc)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
# LeakSanitizer's tracer crashes (signal 11) on the thread SDL's HIDAPI controller driver
# starts, which every window now opens; the tests' virtual controllers do not need it.
export SDL_JOYSTICK_HIDAPI=0
cd build-asan
ctest --output-on-failure -j"$(nproc)"
