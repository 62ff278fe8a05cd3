#!/usr/bin/env bash
# Builds the browser version into web/dist/: the game compiled to WebAssembly with Debian's
# emscripten (its GLFW and WebGL 2, no downloaded ports), our page from web/, and the raw data
# folder and the glyphs of the font the game draws preloaded into a .data file; then
# scripts/web-bundle.sh adds the manifest, icons and service worker, compresses, and prints the
# sizes of what the page downloads.
# Usage: scripts/web-build.sh [--test-hooks]
#   --test-hooks  the browser test's build instead, into web/dist-test/: the same bundle with the
#                 probes the test reads the game through (players never download those)
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

hooks=false
case ${1:-} in
  "") ;;
  --test-hooks) hooks=true ;;
  *)
    echo "web-build: unknown argument '$1' (the only one is --test-hooks)" >&2
    exit 2
    ;;
esac

if ! command -v em++ >/dev/null || ! command -v dpkg-source >/dev/null ||
  ! command -v pyftsubset >/dev/null || ! command -v brotli >/dev/null ||
  ! command -v rsvg-convert >/dev/null || ! command -v pngquant >/dev/null; then
  "$repo/scripts/setup.sh"
fi
work="$repo/build/web"
site="$repo/web/dist"
if $hooks; then
  work="$repo/build/web-test"
  site="$repo/web/dist-test"
fi
# shellcheck source=scripts/web-env.sh
source "$repo/scripts/web-env.sh"

deps=$("$repo/scripts/web-deps.sh")
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
if [[ ! -r $font ]]; then
  echo "web-build: the font $font is missing; run scripts/setup.sh first" >&2
  exit 1
fi
# The text renderer bakes one range of characters (Font::kFirstChar, kCharCount) and draws
# nothing else, so the page downloads only those glyphs, without hinting or layout tables that
# the rasteriser never reads: about 16 KB of the font's 760.
first=$(sed -n 's/.*kFirstChar = \([0-9]*\);.*/\1/p' engine/render/gl/Text.h)
count=$(sed -n 's/.*kCharCount = \([0-9]*\);.*/\1/p' engine/render/gl/Text.h)
if [[ -z $first || -z $count ]]; then
  echo "web-build: cannot read the baked character range from engine/render/gl/Text.h" >&2
  exit 1
fi
mkdir -p "$work/font"
subset="$work/font/$(basename "$font")"
pyftsubset "$font" --output-file="$subset" \
  --unicodes="$(printf 'U+%04X-%04X' "$first" $((first + count - 1)))" --notdef-outline \
  --no-hinting --layout-features= --drop-tables+=GPOS,GSUB,GDEF,kern,FFTM 2>"$work/font/log" || {
  cat "$work/font/log" >&2
  echo "web-build: pyftsubset could not subset $font" >&2
  exit 1
}

# Every portable source compiles, so this is the browser compile check too; the test helpers
# are compiled for that but not linked.
portable_sources all
# stb's implementations, which the desktop build links from Debian's libstb.
mkdir -p "$work/gen"
for part in image truetype image_write; do
  printf '#define STB_%s_IMPLEMENTATION\n#include <stb/stb_%s.h>\n' "${part^^}" "$part"
done >"$work/gen/stb.cpp"
all+=("$work/gen/stb.cpp")

web_cflags cflags "$deps"
if $hooks; then cflags+=(-DVOLTWING_TEST_HOOKS); fi
compile_sources "${cflags[@]}" -- "${all[@]}"

objects=()
for f in "${all[@]}"; do
  [[ $f == engine/testing/* ]] && continue
  objects+=("$work/obj/${f//\//_}.o")
done
out=$site
rm -rf "$out"
mkdir -p "$out"
# main and what the page calls: the frame count, the end of a run, a hidden tab. The page writes a
# replay to play into the file system and reads a recording back from it, and hands the signing
# key to the game through its environment.
exports=(_main _voltwing_frames_shown _voltwing_stop _voltwing_page_hidden)
runtime=(FS ENV)
if $hooks; then
  exports+=(_voltwing_test_state _voltwing_test_http_start _voltwing_test_http_result)
  runtime+=(ccall UTF8ToString)
fi
echo "web-build: linking" >&2
em++ -Os -fwasm-exceptions "${objects[@]}" -L"$deps/lib" \
  -lBulletDynamics -lBulletCollision -lLinearMath -lpugixml -lfmt -lopenal \
  -sUSE_GLFW=3 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web \
  -sFETCH=1 -sFETCH_SUPPORT_INDEXEDDB=0 \
  "-sEXPORTED_FUNCTIONS=$(IFS=,; echo "${exports[*]}")" \
  "-sEXPORTED_RUNTIME_METHODS=$(IFS=,; echo "${runtime[*]}")" \
  --preload-file "$repo/assets/StreamingAssets@/assets/StreamingAssets" \
  --preload-file "$subset@$font" \
  -o "$out/voltwing.js"
echo "web-build: built $out" >&2
"$repo/scripts/web-bundle.sh" "$out"
