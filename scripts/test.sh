#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

scripts/setup.sh
cmake --preset ci
cmake --build --preset ci
# A hung test must fail the run, not stall it for ctest's 25-minute default.
ctest --preset ci --timeout 120 "$@"
