#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang's libFuzzer (in build-fuzz/) and runs each
# over its seed corpus (fuzz/corpus/NAME/, never written to) and what earlier runs found
# (build-fuzz/corpus/NAME/). A crash, a failed check, a leak or an input slower than 60 s
# ends the run with a non-zero code; the input is kept in build-fuzz/findings/.
#
#   scripts/fuzz.sh                       every target, 30 s in all
#   scripts/fuzz.sh --seconds 600         every target, 600 s each
#   scripts/fuzz.sh --seconds 3600 NAME   one target for an hour
#   scripts/fuzz.sh --runs 4000           every target, the same 4000 inputs on every machine:
#                                         the seeds only, a fixed random seed, nothing kept
#                                         (run by scripts/test.sh)
#   scripts/fuzz.sh --list                the targets
set -euo pipefail
cd "$(dirname "$0")/.."

total=30
each=""
runs=""
list=0
targets=()
while (($#)); do
  case "$1" in
    --seconds) each="$2"; shift 2 ;;
    --total) total="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --list) list=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

scripts/setup.sh --tests
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++-14 \
  -DZX81_BUILD_FUZZ=ON -DZX81_BUILD_TESTS=OFF -DZX81_WITH_SDL=OFF >/dev/null
cmake --build build-fuzz --target fuzzers -j"$(nproc)"

# One line per target: its name, then the libFuzzer flags it always gets.
declare -A flags
known=()
while read -r name rest; do
  [[ -n "$name" ]] || continue
  known+=("$name")
  flags[$name]="$rest"
done < build-fuzz/fuzz-targets.txt
if ((list)); then printf '%s\n' "${known[@]}"; exit 0; fi
((${#targets[@]})) || targets=("${known[@]}")
for t in "${targets[@]}"; do
  [[ " ${known[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target $t (have: ${known[*]})" >&2; exit 2; }
done
# At least 5 s each, however many targets share the total.
[[ -n "$each" ]] || each=$(( total / ${#targets[@]} > 5 ? total / ${#targets[@]} : 5 ))

mkdir -p build-fuzz/findings
# The libraries' own leaks, as in the sanitizer build of the tests.
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
status=0
for t in "${targets[@]}"; do
  seeds=()
  [[ -d "fuzz/corpus/$t" ]] && seeds=("fuzz/corpus/$t")
  if [[ -n "$runs" ]]; then
    # A fresh, empty corpus to write to, so that what earlier runs found changes nothing.
    work="build-fuzz/replay/$t"
    rm -rf "$work"
    length=(-runs="$runs" -seed=1)
    echo "== fuzz $t: $runs inputs"
  else
    work="build-fuzz/corpus/$t"
    length=(-max_total_time="$each")
    echo "== fuzz $t: ${each} s"
  fi
  mkdir -p "$work"
  # shellcheck disable=SC2086 # the flags are words
  if ! "build-fuzz/$t-fuzz" ${flags[$t]} "${length[@]}" -timeout=60 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$t-" \
        "$work" "${seeds[@]}" 2>"build-fuzz/$t.log"; then
    tail -n 40 "build-fuzz/$t.log"
    echo "fuzz.sh: $t failed; the input is in build-fuzz/findings/, the log in build-fuzz/$t.log" >&2
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::new_units_added" "build-fuzz/$t.log" | tr '\n' ' '
    echo
  fi
done
exit "$status"
