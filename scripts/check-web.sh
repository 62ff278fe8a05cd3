#!/usr/bin/env bash
# Compiles portable sources with Debian's em++ (compile only, no link), with the browser build's
# flags and into its object folder. Without arguments scripts/web-build.sh does the same for every
# portable source and links too, so CI only runs that; this is the quick check of a few files.
# Usage: scripts/check-web.sh [file.cpp ...]
#
# Portable means every .cpp under the game's folders except the native-only ones, the files named
# *_native.cpp (engine/platform/Window_native.cpp, app/WindowedRunner_native.cpp and the like).
# Code that needs a native window or library belongs in such a file.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
if ! command -v em++ >/dev/null || ! command -v dpkg-source >/dev/null; then
  "$repo/scripts/setup.sh"
fi
work="$repo/build/web"
# shellcheck source=scripts/web-env.sh
source "$repo/scripts/web-env.sh"

if [[ $# -gt 0 ]]; then
  sources=("$@")
else
  portable_sources sources
fi
if [[ ${#sources[@]} -eq 0 ]]; then
  echo "check-web: no portable sources to compile"
  exit 0
fi

web_cflags cflags "$("$repo/scripts/web-deps.sh")"
compile_sources "${cflags[@]}" -- "${sources[@]}"
echo "check-web: all ${#sources[@]} files compile with em++"
