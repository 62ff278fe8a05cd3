#!/usr/bin/env bash
# Serves the browser build (web/dist/, made by scripts/web-build.sh) on 127.0.0.1, each file in
# its precompressed form (brotli or gzip) when the browser accepts it.
# Usage: scripts/web-serve.sh [--lan] [--port N] [--dist DIR]
#   --lan   listen on every interface (0.0.0.0), to open the game from a phone on the same network
#   --port  the port (8080; 0 picks a free one and prints it)
#   --dist  serve another build folder
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bind=127.0.0.1
port=8080
dist="$repo/web/dist"
while [[ $# -gt 0 ]]; do
  case $1 in
    --lan) bind=0.0.0.0 ;;
    --port)
      if [[ $# -lt 2 || ! $2 =~ ^[0-9]+$ ]] || ((10#$2 > 65535)); then
        echo "web-serve: --port needs a number from 0 to 65535" >&2
        exit 2
      fi
      port=$2
      shift
      ;;
    --dist)
      if [[ $# -lt 2 ]]; then
        echo "web-serve: --dist needs a folder" >&2
        exit 2
      fi
      dist=$2
      shift
      ;;
    -h | --help)
      sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "web-serve: unknown argument '$1' (try --help)" >&2
      exit 2
      ;;
  esac
  shift
done

if [[ ! -f $dist/index.html || ! -f $dist/voltwing.wasm ]]; then
  echo "web-serve: $dist has no build; run scripts/web-build.sh first" >&2
  exit 1
fi
if [[ $bind == 0.0.0.0 ]]; then
  echo "web-serve: from a phone, use this machine's address on the network instead of 0.0.0.0" >&2
  echo "web-serve: (browsers keep the offline copy and the install prompt to https and localhost)" >&2
fi
exec python3 "$repo/scripts/web-serve.py" "$dist" "$bind" "$port"
