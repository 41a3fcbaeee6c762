#!/usr/bin/env bash
# Runs the test programs of the web build (build-web/*_tests.js, from scripts/web.sh
# --tests) under node, each in one process, less the tests that skipped-under-node.txt
# names with the reason why they cannot run there. Ends with "N passed, N failed, N skipped"
# (the skipped ones skip themselves, as the tests that start the emulator program do).
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
web="${ZX81_WEB_DIR:-$root/build-web}"
skips="$root/tests/web/skipped-under-node.txt"

passed=0
failed=0
skipped=0
failures=()
for program in "$web"/*_tests.js; do
  area="$(basename "$program" _tests.js)"
  # The skipped patterns of this area, joined for gtest's negative filter.
  filter="$(sed -n "s/^$area:\([^ ]*\).*/\1/p" "$skips" | paste -sd: -)"
  log="$web/${area}_tests.node.log"
  start=$SECONDS
  # The runtime's process id is always 42: each program gets a temporary folder of its own.
  tmp="$(mktemp -d)"
  (cd "$web" && TMPDIR="$tmp" node --no-experimental-fetch --stack-size=8192 "$program" \
      --gtest_color=no ${filter:+--gtest_filter=-$filter} >"$log" 2>&1)
  code=$?
  rm -rf "$tmp"
  ran="$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)"
  bad="$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)"
  skip="$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)"
  skipped=$((skipped + ${skip:-0}))
  passed=$((passed + ${ran:-0}))
  failed=$((failed + ${bad:-0}))
  if ((code != 0)); then
    [[ -z "$bad" ]] && failed=$((failed + 1))
    failures+=("$area (exit code $code; see $log)")
    grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sort -u
    tail -5 "$log"
  fi
  echo "web: ${area}_tests under node: ${ran:-0} passed, ${bad:-0} failed, ${skip:-0} skipped in $((SECONDS - start)) s"
done
for f in "${failures[@]}"; do echo "web: failed: $f" >&2; done
echo "web-node: $passed passed, $failed failed, $skipped skipped"
((failed == 0 && ${#failures[@]} == 0))
