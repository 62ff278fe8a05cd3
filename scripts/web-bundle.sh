#!/usr/bin/env bash
# Makes a linked browser build folder (voltwing.js, .wasm, .data) into the bundle a web server
# hands out: the page, the web app manifest and its icons (drawn from web/icon.svg), the service
# worker that keeps the bundle for offline starts, a version named from the content's hash, and a
# brotli (.br) and a gzip (.gz) copy of every compressible file beside it. Prints the sizes.
# Called by scripts/web-build.sh. Usage: scripts/web-bundle.sh DIR
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [[ $# -ne 1 || ! -d $1 ]]; then
  echo "usage: scripts/web-bundle.sh DIR (a folder that scripts/web-build.sh linked)" >&2
  exit 2
fi
out=$(cd "$1" && pwd)
web="$repo/web"
# The files the page fetches before the game starts, which its progress bar counts.
loaded=(voltwing.js voltwing.wasm voltwing.data)
for f in "${loaded[@]}"; do
  if [[ ! -f $out/$f ]]; then
    echo "web-bundle: $out/$f is missing; link the game first (scripts/web-build.sh)" >&2
    exit 1
  fi
done
for tool in rsvg-convert pngquant brotli gzip sha256sum; do
  if ! command -v "$tool" >/dev/null; then
    echo "web-bundle: $tool not found; run scripts/setup.sh first" >&2
    exit 1
  fi
done

# Icons: the launcher's two sizes, also the home-screen one on Apple's phones, and a 32-pixel one
# in favicon.ico (an ICO may hold a PNG as it is) for browsers that ask for that. Reduced to a
# palette, they are a quarter of their size.
for size in 32 192 512; do
  rsvg-convert -w "$size" -h "$size" "$web/icon.svg" -o "$out/icon-$size.png"
  pngquant --quality 70-95 --speed 1 --strip -f -o "$out/icon-$size.png" "$out/icon-$size.png"
done
python3 - "$out/icon-32.png" "$out/favicon.ico" <<'EOF'
import struct, sys
png = open(sys.argv[1], "rb").read()
header = struct.pack("<HHH", 0, 1, 1)
entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(png), 6 + 16)
open(sys.argv[2], "wb").write(header + entry + png)
EOF
rm "$out/icon-32.png"
cp "$web/icon.svg" "$web/manifest.webmanifest" "$web/play.js" "$out/"

# The version changes with anything the page runs or shows, so a new build is a new cache.
version=$(cd "$out" && cat "${loaded[@]}" manifest.webmanifest icon.svg play.js "$web/index.html" \
  "$web/service-worker.js" | sha256sum | cut -c1-16)
files_json=""
for f in "${loaded[@]}"; do files_json+="\"$f\":$(stat -c %s "$out/$f"),"; done
bundle="{\"version\":\"$version\",\"files\":{${files_json%,}}}"
# The page and the worker carry the version and sizes where their sources mark them.
sed "s|/\\* bundle \\*/ *{[^;]*};|$bundle;|" "$web/index.html" >"$out/index.html"
cached=("./" play.js manifest.webmanifest icon.svg favicon.ico icon-192.png icon-512.png)
for f in "${loaded[@]}"; do cached+=("$f?v=$version"); done
printf -v cached_json '"%s",' "${cached[@]}"
sed -e "s|/\\* version \\*/ *'[^']*'|'$version'|" -e "s|/\\* files \\*/ *\\[[^]]*\\]|[${cached_json%,}]|" \
  "$web/service-worker.js" >"$out/service-worker.js"
if ! grep -q "\"version\":\"$version\"" "$out/index.html" ||
  ! grep -q "'$version'" "$out/service-worker.js"; then
  echo "web-bundle: the bundle markers in web/index.html or web/service-worker.js are gone" >&2
  exit 1
fi

compressible=(index.html play.js service-worker.js manifest.webmanifest icon.svg "${loaded[@]}")
for f in "${compressible[@]}"; do
  gzip -9 -n -k -f "$out/$f" &
  brotli -q 11 -f -k "$out/$f" &
done
wait

echo "web-bundle: version $version" >&2
printf 'web-bundle: %-22s %9s %9s %9s\n' file raw gzip brotli >&2
total_raw=0 total_gz=0 total_br=0
for path in "$out"/*; do
  f=$(basename "$path")
  [[ $f == *.gz || $f == *.br ]] && continue
  raw=$(stat -c %s "$path")
  gz=$raw br=$raw
  [[ -f $path.gz ]] && gz=$(stat -c %s "$path.gz")
  [[ -f $path.br ]] && br=$(stat -c %s "$path.br")
  total_raw=$((total_raw + raw)) total_gz=$((total_gz + gz)) total_br=$((total_br + br))
  printf 'web-bundle: %-22s %9d %9d %9d\n' "$f" "$raw" "$gz" "$br" >&2
done
printf 'web-bundle: %-22s %9d %9d %9d bytes\n' "in all" "$total_raw" "$total_gz" "$total_br" >&2
# The download budget a phone on a slow link is promised.
if ((total_raw > 2600000 || total_br > 750000)); then
  echo "web-bundle: over the download budget of 2.6 MB raw and 0.75 MB brotli" >&2
fi
