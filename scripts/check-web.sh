#!/usr/bin/env bash
# Compiles every portable source with Debian's em++ (compile only, no link), so nothing that would
# stop the browser build can land. Usage: scripts/check-web.sh [file.cpp ...]
#
# Portable means every .cpp under the folders below except the native-only parts: files named
# *_native.cpp, anything under a native/ folder (engine/platform/native/, app/native/) and the GL
# backend in engine/render/gl/. Code in app/ that needs a native window belongs in such a file.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

if ! command -v em++ >/dev/null; then
  echo "check-web: em++ not found; run scripts/setup.sh first" >&2
  exit 1
fi

folders=(engine framework network game effects content app)

if [[ $# -gt 0 ]]; then
  sources=("$@")
else
  sources=()
  existing=()
  for d in "${folders[@]}"; do [[ -d $d ]] && existing+=("$d"); done
  if [[ ${#existing[@]} -gt 0 ]]; then
    while IFS= read -r -d '' f; do sources+=("$f"); done < <(
      find "${existing[@]}" -name '*.cpp' \
        -not -name '*_native.cpp' -not -path '*/native/*' -not -path 'engine/render/gl/*' \
        -print0 | sort -z)
  fi
fi
if [[ ${#sources[@]} -eq 0 ]]; then
  echo "check-web: no portable sources to compile"
  exit 0
fi

work="$repo/build/web-check"
rm -rf "$work/include" "$work/obj"
mkdir -p "$work/include" "$work/obj"

# Only the third-party headers the code uses: all of /usr/include would bring host C library
# headers that clash with emscripten's own.
for h in nlohmann fmt stb CLI pugixml.hpp pugiconfig.hpp; do
  if [[ ! -e /usr/include/$h ]]; then
    echo "check-web: /usr/include/$h is missing; run scripts/setup.sh first" >&2
    exit 1
  fi
  ln -s "/usr/include/$h" "$work/include/$h"
done

flags=(-std=c++20 -fexceptions -DFMT_HEADER_ONLY "-I$repo" -isystem /usr/include/bullet
  -isystem "$work/include")

# Debian ships a frozen, prebuilt cache. Where that cannot be used, fall back to a private cache
# under build/: the first run there installs emscripten's system headers, which is slow, and must
# happen once before the parallel compiles race for it.
probe="$work/probe.cpp"
echo 'int main() { return 0; }' >"$probe"
if [[ -z ${EM_CACHE:-} ]] && ! em++ -c "$probe" -o "$work/probe.o" >/dev/null 2>&1; then
  export EM_CACHE="$repo/build/em-cache"
  export EM_FROZEN_CACHE=""
  echo "check-web: using the emscripten cache in $EM_CACHE (the first run fills it)" >&2
fi
if ! out=$(em++ -c "$probe" -o "$work/probe.o" 2>&1); then
  echo "$out" >&2
  echo "check-web: em++ cannot compile even an empty program" >&2
  exit 1
fi

jobs=$(nproc 2>/dev/null || echo 4)
echo "check-web: compiling ${#sources[@]} files with em++ ($jobs at a time)"

# Each compile writes its own log; failures are listed with their messages at the end.
export WORK="$work"
compile_one() {
  local src=$1
  local obj="$WORK/obj/${src//\//_}.o"
  if ! em++ "${@:2}" -c "$src" -o "$obj" >"$obj.log" 2>&1; then
    echo "$src" >>"$WORK/failed"
    return 1
  fi
}
export -f compile_one
rm -f "$work/failed"
status=0
printf '%s\0' "${sources[@]}" |
  xargs -0 -P "$jobs" -I{} bash -c 'compile_one "$@"' _ {} "${flags[@]}" || status=$?

if [[ -s $work/failed ]]; then
  while IFS= read -r src; do
    echo "=== em++ failed: $src" >&2
    cat "$work/obj/${src//\//_}.o.log" >&2
  done < <(sort "$work/failed")
  echo "check-web: $(wc -l <"$work/failed") of ${#sources[@]} files do not compile with em++" >&2
  exit 1
fi
if [[ $status -ne 0 ]]; then
  echo "check-web: the parallel compile failed (status $status)" >&2
  exit 1
fi
echo "check-web: all ${#sources[@]} files compile with em++"
