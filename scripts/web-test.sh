#!/usr/bin/env bash
# Builds the web page and the wasm test programs (scripts/web.sh --tests), then runs the
# test programs under node (tests/web/node-tests.sh) and the page in a headless Chromium
# against the native program in build/ (tests/web/page.test.mjs). The native build must be
# there (scripts/test.sh makes it first).
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
scripts/web.sh --tests
if [[ ! -x build/zx81 ]]; then
  scripts/setup.sh
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build --target zx81 -j"$(nproc)"
fi
echo "web: built in $((SECONDS - start)) s"
status=0
tests/web/node-tests.sh || status=1
page_start=$SECONDS
node --test tests/web/page.test.mjs || status=1
echo "web: page tests in $((SECONDS - page_start)) s; the web part took $((SECONDS - start)) s"
exit $status
