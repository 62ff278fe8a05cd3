#!/usr/bin/env bash
# Installs what is missing, builds everything (tests and benchmarks too) with warnings as errors
# under the address and undefined-behaviour sanitizers, and runs every test. Arguments go to ctest.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

scripts/setup.sh
cmake --preset ci
cmake --build --preset ci
# Without a display, the window tests get a virtual one (xvfb) rather than skipping.
display=()
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]] && command -v xvfb-run >/dev/null; then
  display=(xvfb-run -a -s "-screen 0 1280x720x24")
fi
# Most tests wait on timers, sockets or the display rather than the processor: run two per core.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$((2 * $(nproc 2>/dev/null || echo 2)))}
# ctest starts the slowest tests first when it has their times from an earlier run; without them a
# fresh build folder ends on its slowest test running alone. The times are kept beside ccache's
# cache, so they outlast the clone.
costs=build/ci/Testing/Temporary/CTestCostData.txt
kept=${XDG_CACHE_HOME:-$HOME/.cache}/voltwing/ctest-costs.txt
if [[ ! -e $costs && -e $kept ]]; then
  mkdir -p "$(dirname "$costs")"
  cp "$kept" "$costs"
fi
# A hung test must fail the run, not stall it for ctest's 25-minute default. The five-minute
# autoplay run takes about two minutes under the sanitizers on a busy 2-core machine.
status=0
"${display[@]}" ctest --preset ci --timeout 300 "$@" || status=$?
if [[ -e $costs ]]; then
  mkdir -p "$(dirname "$kept")"
  cp "$costs" "$kept"
fi
exit $status
