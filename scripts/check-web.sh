#!/usr/bin/env bash
# Compiles every portable source with Debian's em++ (compile only, no link), so nothing that would
# stop the browser build can land. Usage: scripts/check-web.sh [file.cpp ...]
#
# Portable means every .cpp under the game's folders except the native-only parts: files named
# *_native.cpp and anything under a native/ folder (engine/platform/native/, app/native/).
# Code in app/ that needs a native window belongs in such a file.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"
work="$repo/build/web-check"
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

rm -rf "$work/obj"
compile_sources -std=c++20 -fexceptions -DFMT_HEADER_ONLY "-I$repo" -isystem /usr/include/bullet \
  -isystem "$work/include" -- "${sources[@]}"
echo "check-web: all ${#sources[@]} files compile with em++"
