#!/usr/bin/env bash
# The benchmark report: builds the release benchmarks, runs every program in bench/, collects
# their figures in bench/results.csv and plots the simulation cost per frame against live shots
# in bench/results.png (gnuplot, from scripts/setup.sh).
#
#   scripts/bench.sh [--quick]
#
# --quick passes the programs' own quick modes where they have one (a smoke run, not figures to
# publish). Runs under taskset when BENCH_CPUS is set (e.g. BENCH_CPUS=2-14).
set -uo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo" || exit 1
build=${BENCH_BUILD:-build/release}
csv=bench/results.csv
png=bench/results.png
quick=()
if [[ ${1:-} == --quick ]]; then
  quick=(--quick)
elif [[ $# -gt 0 ]]; then
  echo "bench: unknown argument '$1'; usage: scripts/bench.sh [--quick]" >&2
  exit 2
fi
pin=()
[[ -n ${BENCH_CPUS:-} ]] && pin=(taskset -c "$BENCH_CPUS")
for tool in cmake gnuplot; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is missing; run scripts/setup.sh" >&2
    exit 1
  fi
done

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
"${pin[@]}" cmake --preset release -B "$build" "${launcher[@]}" >/dev/null || exit 1
programs=()
for src in bench/*_bench.cpp; do programs+=("$(basename "$src" .cpp)"); done
"${pin[@]}" cmake --build "$build" -j"${BUILD_JOBS:-4}" --target "${programs[@]}" || exit 1

# The render benchmark opens an off-screen GL context: give it a display when there is none.
display=()
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]] && command -v xvfb-run >/dev/null; then
  display=(xvfb-run -a -s "-screen 0 1280x720x24")
fi

rm -f "$csv"
failed=()
for p in "${programs[@]}"; do
  echo "bench: == $p"
  args=(--csv "$csv")
  # Only the storm has a quick mode; the library's programs take a shorter minimum time instead.
  if [[ ${#quick[@]} -gt 0 ]]; then
    if [[ $p == storm_bench ]]; then args+=(--quick); else args+=(--benchmark_min_time=0.01); fi
  fi
  runner=("${pin[@]}")
  [[ $p == render_bench ]] && runner=("${display[@]}" "${pin[@]}")
  if ! "${runner[@]}" "$build/bench/$p" "${args[@]}"; then
    failed+=("$p")
    echo "bench: $p FAILED" >&2
  fi
done

# Frame cost against live shots: the storm's cases (the whole fight scene) and the shots
# benchmark's growth (the engine's shot path alone). Columns: live, mean_ms, p99_ms.
series() {
  awk -F, -v bench="$1" -v pattern="$2" \
    'NR > 1 && $1 == bench && $2 ~ pattern && $3 != "" && $4 != "" { print $3, $4, $5 }' "$csv" |
    sort -n
}
plotdir=$(mktemp -d)
trap 'rm -rf "$plotdir"' EXIT
series storm_bench "${STORM_CASES:-^(boss storm|growth )}" >"$plotdir/storm.dat"
series shots_bench "${SHOTS_CASES:-^BM_BossFight/.*rays:0}" >"$plotdir/shots.dat"
plots=()
[[ -s $plotdir/storm.dat ]] &&
  plots+=("'$plotdir/storm.dat' using 1:2 with linespoints pt 7 title 'boss storm, whole fight (mean)'"
    "'$plotdir/storm.dat' using 1:3 with linespoints pt 6 dt 2 title 'boss storm (99th percentile)'")
[[ -s $plotdir/shots.dat ]] &&
  plots+=("'$plotdir/shots.dat' using 1:2 with linespoints pt 5 title 'shots alone: physics and movement (mean)'")
if [[ ${#plots[@]} -eq 0 ]]; then
  echo "bench: no frame-cost rows in $csv to plot" >&2
  failed+=(plot)
else
  printf -v joined '%s, ' "${plots[@]}"
  gnuplot <<GNUPLOT || failed+=(plot)
set terminal pngcairo size 960,600 font "DejaVu Sans,11" noenhanced
set output '$png'
set title 'Simulation cost per frame against live shots (release build, one core)'
set xlabel 'live shots'
set ylabel 'CPU time per frame (ms)'
set grid
set key top left
set yrange [0:*]
plot ${joined%, }
GNUPLOT
fi

echo "bench: figures in $csv, plot in $png"
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "bench: FAILED: ${failed[*]}" >&2
  exit 1
fi
