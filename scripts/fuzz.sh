#!/usr/bin/env bash
# Builds the fuzz targets with clang-14 (address and undefined-behaviour sanitizers, in their own
# build folder, build/fuzz) and runs them.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS]
#
# TARGET is a name from tests/fuzz (json, xml_scene, ...; "fuzz_" may be left out); all of them
# by default, each for SECONDS (60 by default). FUZZ_JOBS=N runs up to N targets at once.
# Inputs found along the way are kept in build/fuzz/corpus/; the seeds in tests/fuzz/corpus/ are
# only read. A crash or a sanitizer report stops that target, leaves the input in
# build/fuzz/findings/ and makes the exit status non-zero.
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo" || exit 1
target=${1:-all}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-1}
build=build/fuzz

if ! [[ $seconds =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: SECONDS and FUZZ_JOBS must be whole numbers (got '$seconds', '$jobs')" >&2
  exit 2
fi
if ! command -v clang++-14 >/dev/null; then
  echo "fuzz: clang++-14 is missing; run scripts/setup.sh" >&2
  exit 1
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
# Line tables are all a finding's stack trace needs, and they compile faster than full debug
# information.
flags+=" -fno-omit-frame-pointer -gline-tables-only -O1"
# g++ has sized deallocation on by default; clang 14 needs asking (the engine's pooled objects
# call the sized, aligned operator delete).
flags+=" -fsized-deallocation"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
  -DVOLTWING_FUZZ=ON -DVOLTWING_BATCH=ON -DVOLTWING_TESTS=OFF -DVOLTWING_BENCH=OFF >/dev/null || exit 1

names=()
if [[ $target == all ]]; then
  for src in tests/fuzz/Fuzz*.cpp; do
    stem=$(basename "$src" .cpp)
    names+=("$(sed -E 's/^Fuzz//; s/([a-z])([A-Z])/\1_\2/g' <<<"$stem" | tr '[:upper:]' '[:lower:]')")
  done
else
  names=("${target#fuzz_}")
  if [[ ! $target =~ ^[a-z_]+$ ]]; then
    echo "fuzz: '$target' is not a target name" >&2
    exit 2
  fi
fi
build_targets=()
for n in "${names[@]}"; do build_targets+=("fuzz_$n"); done
cmake --build "$build" -j"${BUILD_JOBS:-6}" --target "${build_targets[@]}" || exit 1

mkdir -p "$build/findings" "$build/logs"
run_one() {
  local name=$1 seeds=tests/fuzz/corpus/$1 work=$build/corpus/$1
  mkdir -p "$work"
  [[ -d $seeds ]] || seeds=
  local log=$build/logs/$name.log
  "$build/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=16384 -print_final_stats=1 -artifact_prefix="$build/findings/$name-" \
    "$work" $seeds >"$log" 2>&1
  local rc=$?
  local runs rate
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [[ $rc -eq 0 ]]; then
    echo "fuzz: $name: ${runs:-?} runs in ${seconds} s (${rate:-?}/s), no finding"
  else
    echo "fuzz: $name: FINDING (exit $rc) after ${runs:-?} runs; see $log and $build/findings/" >&2
    grep -m3 -E 'ERROR|SUMMARY|deadly signal' "$log" >&2
  fi
  return $rc
}

# Each run leaves its exit status in a file: `wait -n` forgets the jobs it reaps.
rm -f "$build"/logs/*.status
running=0
for n in "${names[@]}"; do
  (run_one "$n"; echo $? >"$build/logs/$n.status") &
  if ((++running >= jobs)); then
    wait -n
    ((--running))
  fi
done
wait
failed=()
for n in "${names[@]}"; do
  [[ $(cat "$build/logs/$n.status" 2>/dev/null) == 0 ]] || failed+=("$n")
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzz: findings in: ${failed[*]}" >&2
  exit 1
fi
