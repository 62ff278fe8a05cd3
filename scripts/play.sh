#!/usr/bin/env bash
# Installs what is missing, builds the release game and plays it.
# Arguments go to voltwing; without any, it runs the headless demo below.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

# Build output goes to standard error: standard output carries only the game's result.
{
  scripts/setup.sh
  cmake --preset release
  cmake --build --preset release
} >&2

# Headless until the fight lands: 600 frames (ten seconds of game time) on seed 1.
if [[ $# -eq 0 ]]; then set -- --headless --frames 600 --seed 1; fi
exec build/release/app/voltwing "$@"
