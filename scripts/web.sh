#!/usr/bin/env bash
# Builds the emulator for a web browser (WebAssembly) into build-web/: index.html, zx81.js,
# zx81.wasm, installing what it needs from Debian. The libraries it links (SDL2, zlib,
# libpng, libspectrum, libsndfile) are built for wasm from Debian's own source packages
# once, into a cache that every later build and every clone on the machine shares:
# $ZX81_WEB_CACHE, by default ~/.cache/zx81-web (build-web/cache links to it).
#
#   scripts/web.sh                  build the page
#   scripts/web.sh --serve [PORT]   build it, then serve build-web/ on 127.0.0.1:PORT
#                                   (default 8081) until interrupted
#   scripts/web.sh --tests          also build the machine's tests for node and install
#                                   what the browser tests need (chromium, playwright-core)
#   scripts/web.sh --env            print the environment the other web scripts use
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-web"
cache="${ZX81_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zx81-web}"
deps="$cache/deps"
prefix="$deps/prefix"

serve=""
tests=0
env_only=0
while (($#)); do
  case "$1" in
    --serve)
      serve=8081; shift
      if [[ "${1:-}" =~ ^[0-9]+$ ]]; then serve="$1"; shift; fi ;;
    --tests) tests=1; shift ;;
    --env) env_only=1; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "web.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

# Debian's emscripten keeps a frozen, read-only cache of its system libraries; this build
# wants variants of them (exceptions), so it works on a private copy with its own config.
toolchain_env() {
  export NODE_PATH=/usr/share/nodejs   # the compiler's own scripts need acorn from here
  local em="$cache/emscripten"
  export EM_CONFIG="$em/config"
  export EM_CACHE="$em/cache"
  mkdir -p "$em"
  if [[ ! -d "$EM_CACHE" ]]; then
    rm -rf "$EM_CACHE.tmp"
    cp -a /usr/share/emscripten/cache "$EM_CACHE.tmp"
    chmod -R u+w "$EM_CACHE.tmp"
    mv "$EM_CACHE.tmp" "$EM_CACHE"
  fi
  sed -e 's/^FROZEN_CACHE *=.*/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten >"$EM_CONFIG.tmp"
  printf "\nCACHE = '%s'\n" "$EM_CACHE" >>"$EM_CONFIG.tmp"
  mv "$EM_CONFIG.tmp" "$EM_CONFIG"
}

# apt-get source through a deb-src list of this build's own, so the system's lists are
# left as they are.
fetch_source() {
  local package="$1" dir="$deps/src"
  local apt="$deps/apt"
  mkdir -p "$dir" "$apt/lists/partial"
  if [[ ! -f "$apt/sources.list" ]]; then
    local suite
    suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    echo "deb-src http://deb.debian.org/debian $suite main" >"$apt/sources.list"
    echo "deb-src http://deb.debian.org/debian $suite-updates main" >>"$apt/sources.list"
  fi
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=-"
                 -o "Dir::State::Lists=$apt/lists" -o "Debug::NoLocking=1")
  # Root downloads into a folder of its own, which apt's unprivileged user cannot enter.
  [[ $(id -u) -eq 0 ]] && options+=(-o "APT::Sandbox::User=root")
  if [[ ! -f "$apt/updated" ]]; then
    apt-get "${options[@]}" update -qq >&2
    touch "$apt/updated"
  fi
  (cd "$dir" && rm -rf "$package"-[0-9]* && apt-get "${options[@]}" source -qq --download-only "$package" >/dev/null &&
     dpkg-source --no-check -x "$(ls -t ./*.dsc | head -1)" >/dev/null && rm -f ./*.dsc ./*.tar.* ./*.diff.gz)
  ls -d "$dir/$package"-[0-9]* 2>/dev/null | head -1 || true
}

# Fetches a source package and runs the shell commands in its folder, output into a log
# that is shown when they fail.
step() {
  local package="$1" commands="$2" src log="$deps/logs/$1.log"
  [[ -f "$prefix/.built-$package" ]] && return 0
  mkdir -p "$deps/logs"
  echo "web.sh:   $package"
  src="$(fetch_source "$package")"
  if [[ -z "$src" ]]; then
    echo "web.sh: could not fetch the source package $package" >&2
    exit 1
  fi
  if ! (cd "$src" && eval "$commands") >"$log" 2>&1; then
    tail -30 "$log" >&2
    echo "web.sh: building $package for wasm failed; the whole log is $log" >&2
    exit 1
  fi
  touch "$prefix/.built-$package"
}

build_deps() {
  local stamp="$prefix/.built-1"
  [[ -f "$stamp" ]] && return 0
  echo "web.sh: building the libraries for wasm once, into $deps (about 15 minutes)"
  mkdir -p "$prefix"
  local jobs
  jobs="$(nproc)"
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"

  step zlib '
     CFLAGS="-O2" emconfigure ./configure --static --prefix="$prefix" &&
     emmake make -j"$jobs" libz.a && emmake make install'
  step libpng1.6 '
     CFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
       emconfigure ./configure --host=wasm32-unknown-emscripten --prefix="$prefix" \
       --disable-shared --enable-static &&
     emmake make -j"$jobs" && emmake make install'
  step libsdl2 '
     CFLAGS="-O2" emconfigure ./configure --host=wasm32-unknown-emscripten \
       --prefix="$prefix" --disable-shared --enable-static --disable-pthreads \
       --disable-assembly --disable-cpuinfo &&
     emmake make -j"$jobs" && emmake make install'
  step libsndfile '
     mkdir -p wasm && cd wasm &&
     emcmake cmake .. -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
       -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
       -DENABLE_CPACK=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF \
       -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF &&
     emmake make -j"$jobs" && emmake make install'
  # Debian's patches leave Makefile.am newer than Makefile.in: what is generated stays.
  local keep="ACLOCAL=true AUTOMAKE=true AUTOCONF=true AUTOHEADER=true"
  # Its config.sub predates emscripten: any other host makes configure cross-compile.
  step libspectrum '
     CFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
       emconfigure ./configure --host=i686-pc-linux-gnu --prefix="$prefix" \
       --disable-shared --enable-static --with-fake-glib --without-libgcrypt \
       --without-bzip2 --without-libaudiofile &&
     emmake make -j"$jobs" $keep && emmake make install $keep'
  touch "$stamp"
}

# googletest for wasm, from Debian's googletest sources, for the test programs under node.
build_gtest() {
  local stamp="$prefix/.gtest-built-1" log="$deps/logs/googletest.log"
  [[ -f "$stamp" ]] && return 0
  echo "web.sh:   googletest"
  mkdir -p "$deps/logs"
  rm -rf "$deps/googletest"
  if ! (emcmake cmake -S /usr/src/googletest -B "$deps/googletest" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_CXX_FLAGS="-fexceptions" \
          -Dgtest_disable_pthreads=ON -DINSTALL_GTEST=ON -DBUILD_GMOCK=OFF &&
        cmake --build "$deps/googletest" -j"$(nproc)" && cmake --install "$deps/googletest") \
        >"$log" 2>&1; then
    tail -30 "$log" >&2
    echo "web.sh: building googletest for wasm failed; the whole log is $log" >&2
    exit 1
  fi
  touch "$stamp"
}

install_missing emscripten dpkg-dev cmake pkg-config python3 libcli11-dev
if ((tests)); then
  install_missing chromium pasmo googletest
  # A node from elsewhere brings its own npm, which Debian's npm package would conflict with.
  command -v npm >/dev/null || install_missing npm
fi
mkdir -p "$cache" "$out"
ln -sfn "$cache" "$out/cache"
# One build at a time fills the cache; another waits for it.
exec 9>"$cache/.lock"
flock 9
toolchain_env
if ((env_only)); then
  echo "export NODE_PATH=$NODE_PATH EM_CONFIG=$EM_CONFIG EM_CACHE=$EM_CACHE"
  exit 0
fi
# The first compile after a change of cache lays out the system headers: once, before any
# parallel build races for it.
echo 'int main() { return 0; }' | em++ -fexceptions -x c++ - -o "$cache/warm-up.js" >/dev/null
build_deps
((tests)) && build_gtest
flock -u 9
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"

# A build configured over another cache starts afresh.
if [[ -f "$out/CMakeCache.txt" ]] && ! grep -qxF "ZX81_WEB_DEPS:PATH=$prefix" "$out/CMakeCache.txt"; then
  rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
emcmake cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=Release \
  -DZX81_BUILD_TESTS=$( ((tests)) && echo ON || echo OFF) \
  -DZX81_WEB_DEPS="$prefix" >/dev/null
cmake --build "$out" -j"$(nproc)"

if ((tests)); then
  if [[ ! -d "$out/node/node_modules/playwright-core" ]]; then
    mkdir -p "$out/node"
    (cd "$out/node" && npm install --silent --no-audit --no-fund playwright-core@1 >/dev/null)
  fi
fi

if [[ -n "$serve" ]]; then
  echo "Serving $out on http://127.0.0.1:$serve/ (Ctrl+C ends)"
  cd "$out"
  exec python3 -m http.server --bind 127.0.0.1 "$serve"
fi
