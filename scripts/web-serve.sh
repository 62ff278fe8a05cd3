#!/usr/bin/env bash
# Serves the browser build (web/dist/, made by scripts/web-build.sh) on 127.0.0.1.
# Usage: scripts/web-serve.sh [--lan] [--port N]
#   --lan   listen on every interface (0.0.0.0), to open the game from a phone on the same network
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bind=127.0.0.1
port=8080
while [[ $# -gt 0 ]]; do
  case $1 in
    --lan) bind=0.0.0.0 ;;
    --port)
      if [[ $# -lt 2 || ! $2 =~ ^[0-9]+$ ]] || (($2 < 1 || $2 > 65535)); then
        echo "web-serve: --port needs a number from 1 to 65535" >&2
        exit 2
      fi
      port=$2
      shift
      ;;
    -h | --help)
      sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "web-serve: unknown argument '$1' (try --help)" >&2
      exit 2
      ;;
  esac
  shift
done

dist="$repo/web/dist"
if [[ ! -f $dist/index.html || ! -f $dist/voltwing.wasm ]]; then
  echo "web-serve: $dist has no build; run scripts/web-build.sh first" >&2
  exit 1
fi
echo "web-serve: open http://$bind:$port/ (Ctrl-C stops)" >&2
if [[ $bind == 0.0.0.0 ]]; then
  echo "web-serve: from a phone, use this machine's address on the network instead of 0.0.0.0" >&2
fi
exec python3 -m http.server "$port" --bind "$bind" --directory "$dist"
