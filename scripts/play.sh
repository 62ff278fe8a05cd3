#!/usr/bin/env bash
# Installs what is missing, builds the release game (the game alone: scripts/test.sh builds the
# tests and benchmarks) and plays it.
# Arguments go to voltwing; without any, it opens a window on the fight.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

# Build output goes to standard error: standard output carries only the game's result.
{
  scripts/setup.sh
  cmake --preset release
  cmake --build --preset release --target voltwing
} >&2

exec build/release/app/voltwing "$@"
