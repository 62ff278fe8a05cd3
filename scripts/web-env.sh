# Sourced by the em++ scripts: finds em++, works around the quirks of Debian's emscripten and
# links the third-party headers the code uses into "$work/include". Needs $repo and $work set.
# shellcheck shell=bash

if ! command -v em++ >/dev/null; then
  echo "$(basename "$0" .sh): em++ not found; run scripts/setup.sh first" >&2
  exit 1
fi
# Debian's emscripten finds its bundled acorn through the machine's Node.js modules.
if [[ -z ${NODE_PATH:-} && -d /usr/share/nodejs ]]; then export NODE_PATH=/usr/share/nodejs; fi

# ccache keeps repeated compiles quick; it is optional. As in the native build, paths are made
# relative to the checkout and the working folder is left out of the hash, so that a clone in
# another folder still hits.
if command -v ccache >/dev/null; then
  export EM_COMPILER_WRAPPER=ccache CCACHE_BASEDIR=$repo CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime
fi

rm -rf "$work/include"
mkdir -p "$work/include"
# Only the third-party headers the code uses: all of /usr/include would bring host C library
# headers that clash with emscripten's own.
# fmt and pugixml come with their libraries from the dependencies' prefix.
for h in nlohmann stb CLI; do
  if [[ ! -e /usr/include/$h ]]; then
    echo "$(basename "$0" .sh): /usr/include/$h is missing; run scripts/setup.sh first" >&2
    exit 1
  fi
  ln -s "/usr/include/$h" "$work/include/$h"
done

# Debian ships a frozen, prebuilt cache. Where that cannot be used, fall back to a private cache
# under build/: the first run there installs emscripten's system headers, which is slow, and must
# happen once before parallel compiles race for it.
probe="$work/probe.cpp"
echo 'int main() { return 0; }' >"$probe"
if [[ -z ${EM_CACHE:-} ]] && ! em++ -c "$probe" -o "$work/probe.o" >/dev/null 2>&1; then
  export EM_CACHE="$repo/build/em-cache"
  export EM_FROZEN_CACHE=""
  echo "$(basename "$0" .sh): using the emscripten cache in $EM_CACHE (the first run fills it)" >&2
fi
if ! out=$(em++ -c "$probe" -o "$work/probe.o" 2>&1); then
  echo "$out" >&2
  echo "$(basename "$0" .sh): em++ cannot compile even an empty program" >&2
  exit 1
fi

# The portable sources: every .cpp under the game's folders except the native-only ones (files
# named *_native.cpp), one a line into the array named $1.
portable_sources() {
  local -n into=$1
  into=()
  local existing=() d f
  for d in engine framework network game effects content app; do [[ -d $d ]] && existing+=("$d"); done
  [[ ${#existing[@]} -eq 0 ]] && return 0
  while IFS= read -r -d '' f; do into+=("$f"); done < <(
    find "${existing[@]}" -name '*.cpp' -not -name '*_native.cpp' -print0 | sort -z)
}

# The compile flags of the browser build, given the dependencies' install prefix, into the array
# named $1. The compile check uses the same ones, so its objects serve the build and back.
# Exceptions are WebAssembly's own: emscripten's JavaScript ones wrap every call that may throw in
# a call out to JavaScript: nearly a fifth of the WebAssembly's size, and slower calls.
web_cflags() {
  local -n flags=$1
  flags=(-std=c++20 -Os -fwasm-exceptions "-I$repo" -isystem "$2/include/bullet"
    -isystem "$2/include" -isystem "$work/include")
}

# Compiles the sources (after --) with em++ and the flags, in parallel, each to
# "$work/obj/<path>.o", listing the failures with their messages. Answers non-zero on any failure.
compile_sources() {
  local flags=() sources=()
  while [[ $1 != -- ]]; do flags+=("$1"); shift; done
  shift
  sources=("$@")
  mkdir -p "$work/obj"
  rm -f "$work/failed"
  local jobs
  jobs=$(nproc 2>/dev/null || echo 4)
  ((jobs > 6)) && jobs=6
  echo "$(basename "$0" .sh): compiling ${#sources[@]} files with em++ ($jobs at a time)" >&2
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
  local status=0
  printf '%s\0' "${sources[@]}" |
    xargs -0 -P "$jobs" -I{} bash -c 'compile_one "$@"' _ {} "${flags[@]}" || status=$?
  if [[ -s $work/failed ]]; then
    while IFS= read -r src; do
      echo "=== em++ failed: $src" >&2
      cat "$work/obj/${src//\//_}.o.log" >&2
    done < <(sort "$work/failed")
    echo "$(basename "$0" .sh): $(wc -l <"$work/failed") of ${#sources[@]} files do not compile with em++" >&2
    return 1
  fi
  if [[ $status -ne 0 ]]; then
    echo "$(basename "$0" .sh): the parallel compile failed (status $status)" >&2
    return 1
  fi
}
