#!/usr/bin/env bash
# Formats every C++ file of the tree (tracked or not, build/ left out) with clang-format-14.
# Usage: scripts/format.sh [--check]   (--check only reports files that need formatting)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

if ! command -v clang-format-14 >/dev/null; then
  echo "format: clang-format-14 not found; run scripts/setup.sh first" >&2
  exit 1
fi

mode=(-i)
if [[ ${1:-} == "--check" ]]; then mode=(--dry-run -Werror); fi

files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(
  find . \( -path ./build -o -path ./.git -o -path ./out -o -path ./.cache \) -prune -o \
    -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[[ ${#files[@]} -eq 0 ]] && exit 0
printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P "$(nproc 2>/dev/null || echo 4)" \
  clang-format-14 "${mode[@]}"
